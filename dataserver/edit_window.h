#pragma once

#include <QDialog>
#include <QList>

class Database;
class QLineEdit;

// The edit window of one record of the collection: its text fields, saved with the time of
// the change in LastModified. Tables, named in any letter case: "Track" (title, track number) and
// "Album" (title).
class EditWindow : public QDialog {
    Q_OBJECT

public:
    // Throws std::runtime_error for another table or a record that does not exist.
    EditWindow(Database& db, const QString& table, int recordID, QWidget* parent = nullptr);

    QLineEdit* field(const QString& column) const;
    // Writes the fields; throws DatabaseError when the collection cannot be written.
    void save();

private:
    struct Field {
        QString column;
        QLineEdit* edit;
    };

    Database& db_;
    QString table_;
    int recordID_;
    QList<Field> fields_;
};
