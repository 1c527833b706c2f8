/*
 * Builds the input task dialog and the modal ITD helper that runs it. The constructor wires the
 * edit line's changes to the OK button; ITD runs the dialog and then reads text(), so the button
 * and the result judge the same trimmed text.
 */
#include "ui/input_dialog.h"

#include "data/data_module.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TInputTaskDialog::TInputTaskDialog(const QString& instruction, const QString& content,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ITD"));
    setWindowTitle(APPinformation.Name);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(instruction, this);
    QFont large = heading->font();
    large.setPointSizeF(large.pointSizeF() * 1.35);
    large.setBold(true);
    heading->setFont(large);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    auto* explanation = new QLabel(content, this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    edit_ = new QLineEdit(this);
    edit_->setMinimumWidth(320);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    // OK starts disabled, and the handler below re-enables it only while the trimmed text is not
    // empty, so typing nothing but blanks keeps it disabled.
    ok_->setEnabled(false);
    connect(edit_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(!text().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    edit_->setFocus();
}

QString TInputTaskDialog::text() const { return edit_->text().trimmed(); }

std::optional<QString> ITD(QWidget* parent, const QString& instruction, const QString& content) {
    TInputTaskDialog dialog(instruction, content, parent);
    // A rejected dialog and an empty trimmed text both give nullopt, so a caller never receives an
    // empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.text().isEmpty()) return std::nullopt;
    return dialog.text();
}
