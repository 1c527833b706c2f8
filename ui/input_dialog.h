#pragma once

#include <optional>

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The input task dialog: the program's name as title, an instruction in large type, a line
// that says what to enter, an edit line, and "OK" (enabled once something is typed) and
// "Cancel". Escape cancels.
class TInputTaskDialog : public QDialog {
    Q_OBJECT

public:
    TInputTaskDialog(const QString& instruction, const QString& content, QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* edit() const { return edit_; }
    QPushButton* okButton() const { return ok_; }

private:
    QLineEdit* edit_;
    QPushButton* ok_;
};

// Asks with the input task dialog, modally; the typed text with blanks around it removed, or
// nothing when the user cancelled.
std::optional<QString> ITD(QWidget* parent, const QString& instruction, const QString& content);
