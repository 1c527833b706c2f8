/*
 * Shows one record of the Track or Album table in a dialog and writes it back. The constructor
 * resolves the table to its canonical name, reads the record's columns with one SELECT, and builds
 * one line edit per column, recording each in fields_. Save runs save() and closes only when it
 * returns; a thrown std::runtime_error becomes a warning box and the dialog stays open. save()
 * turns the same fields_ into one UPDATE that also stamps LastModified.
 */
#include "dataserver/edit_window.h"

#include "data/database.h"
#include "data/jet_dialect.h"

#include <stdexcept>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QMessageBox>

namespace {

// One editable column: the SQL column name, the label shown beside its edit, and whether it takes
// an integer.
struct Column {
    QString name;
    QString caption;
    bool number;
};

// The table's name as the collection spells it, found in any letter case.
QString tableName(const QString& table) {
    // Returns the listed spelling, so "track" or "TRACK" yields "Track", and every later query and
    // title uses that spelling.
    for (const QString& name : {QStringLiteral("Track"), QStringLiteral("Album")})
        if (table.compare(name, Qt::CaseInsensitive) == 0) return name;
    throw std::runtime_error(
        QStringLiteral("The table \"%1\" cannot be edited").arg(table).toStdString());
}

// Expects the canonical name from tableName; any name other than "Track" gets Album's single Title
// column.
QList<Column> columnsOf(const QString& table) {
    if (table == QStringLiteral("Track"))
        return {{QStringLiteral("Title"), QStringLiteral("Title"), false},
                {QStringLiteral("Index"), QStringLiteral("Track number"), true}};
    return {{QStringLiteral("Title"), QStringLiteral("Title"), false}};
}

}  // namespace

EditWindow::EditWindow(Database& db, const QString& table, int recordID, QWidget* parent)
    : QDialog(parent), db_(db), table_(tableName(table)), recordID_(recordID) {
    // Must use table_, not the raw argument, because columnsOf compares case-sensitively.
    const QList<Column> columns = columnsOf(table_);
    QStringList names;
    for (const Column& column : columns) names.append(u'[' + column.name + u']');
    // For Track 12 this reads SELECT [Title], [Index] FROM Track WHERE TrackID = 12; the brackets
    // quote Index.
    const auto record = db_.openRecordset(QStringLiteral("SELECT %1 FROM %2 WHERE %2ID = %3")
                                              .arg(names.join(QStringLiteral(", ")), table_)
                                              .arg(recordID));
    // An empty result means there is no such ID, and the constructor throws before any widget is
    // built.
    if (record->eof())
        throw std::runtime_error(
            QStringLiteral("%1 %2 does not exist").arg(table_).arg(recordID).toStdString());

    // Both tables list Title first, so columns[0] names the record in the title.
    setWindowTitle(QStringLiteral("Edit %1 - %2").arg(table_, record->asText(columns[0].name)));
    auto* form = new QFormLayout(this);
    for (const Column& column : columns) {
        auto* edit = new QLineEdit(record->asText(column.name), this);
        // Only number columns get a validator, and save() relies on that to tell numbers from
        // text.
        if (column.number) edit->setValidator(new QIntValidator(0, 9999, edit));
        form->addRow(column.caption, edit);
        fields_.append({column.name, edit});
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // accept() runs only after save() returns, so a failed write keeps the user's edits on screen.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        try {
            save();
            accept();
        } catch (const std::runtime_error& error) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(error.what()));
        }
    });
    resize(480, sizeHint().height());
}

// Looks up by SQL column name, such as "Index", not by caption; returns nullptr for a column the
// table lacks.
QLineEdit* EditWindow::field(const QString& column) const {
    for (const Field& field : fields_)
        if (field.column == column) return field.edit;
    return nullptr;
}

void EditWindow::save() {
    QStringList assignments;
    for (const Field& field : fields_) {
        const QString text = field.edit->text().trimmed();
        // A validator exists only on number columns, set in the constructor.
        const bool number = field.edit->validator() != nullptr;
        // A number field left empty is written as Null; "7" becomes 7. Text goes through
        // JetTextLiteral.
        assignments.append(
            u'[' + field.column + QStringLiteral("] = ") +
            (number ? (text.isEmpty() ? QStringLiteral("Null") : QString::number(text.toInt()))
                    : JetTextLiteral(field.edit->text())));
    }
    // Now() is evaluated by the database, so the stamp comes from its clock.
    assignments.append(QStringLiteral("LastModified = Now()"));
    db_.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %1ID = %3")
                    .arg(table_, assignments.join(QStringLiteral(", ")))
                    .arg(recordID_));
}
