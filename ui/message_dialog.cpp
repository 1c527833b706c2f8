/*
 * Shows a message as a modal Qt dialog and installs that dialog as the program's message service.
 * show() builds a styled dialog with an HTML body that can use the named icon images, adds one
 * button per label, sizes the window from the laid-out text, and returns the index of the button
 * clicked. InstallMessageDialogs hands one static service to setMessageService.
 */
#include "ui/message_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 12;

// The dialog pictures by name, drawn from the style's message icons.
void addPictures(QTextDocument* document) {
    // Several names map to the same icon, so a body may use any of them as an image name, such as
    // Error3.
    const struct {
        const char* name;
        QStyle::StandardPixmap icon;
    } pictures[] = {
        {"Warning", QStyle::SP_MessageBoxWarning},
        {"Warning3", QStyle::SP_MessageBoxWarning},
        {"Information", QStyle::SP_MessageBoxInformation},
        {"Question", QStyle::SP_MessageBoxQuestion},
        {"Error", QStyle::SP_MessageBoxCritical},
        {"Error2", QStyle::SP_MessageBoxCritical},
        {"Error3", QStyle::SP_MessageBoxCritical},
        {"Error4", QStyle::SP_MessageBoxCritical},
    };
    for (const auto& picture : pictures)
        document->addResource(
            QTextDocument::ImageResource, QUrl(QString::fromLatin1(picture.name)),
            QApplication::style()->standardIcon(picture.icon).pixmap(32).toImage());
}

QString styleSheet(MessageText::Style style) {
    // Only the buttons' font depends on the style; the body's font is the same for both styles.
    const QString buttonFont = style == MessageText::Style::Standard ? "Segoe UI" : "Trebuchet MS";
    return QStringLiteral(
               "QDialog { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffff99, "
               "stop:1 white); border: 2px solid #ff9900; border-radius: 5px; }"
               "QTextBrowser { background: transparent; border: none; "
               "font-family: 'Trebuchet MS'; font-size: 10pt; }"
               "QPushButton { background: rgb(153, 204, 255); font-family: '%1'; "
               "font-weight: bold; padding: 4px 16px; }"
               "QPushButton:hover { background: rgb(255, 0, 255); }")
        .arg(buttonFont);
}

}  // namespace

int QtMessageService::show(const MessageText& message) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(message.caption);
    dialog.setStyleSheet(styleSheet(message.style));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    auto* body = new QTextBrowser(&dialog);
    // With links not followed, clicking one leaves the body as it is.
    body->setOpenLinks(false);
    addPictures(body->document());
    body->setHtml(message.body);
    body->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(body);

    // Stays -1 when the dialog closes without a button, as with Escape or the close box.
    int chosen = -1;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (int i = 0; i < message.buttons.size(); ++i) {
        auto* button = new QPushButton(message.buttons[i], &dialog);
        // Capturing dialog and chosen by reference works because exec() returns before either goes
        // out of scope.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
            chosen = i;
            dialog.accept();
        });
        // The first button is the default, so Enter picks index 0.
        if (i == 0) button->setDefault(true);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    const QSize screen = QApplication::primaryScreen()
                             ? QApplication::primaryScreen()->availableSize()
                             : QSize(800, 600);
    // Half the available size, rounded up: 1920 by 1040 gives a maximum of 960 by 520.
    const QSize maximum((screen.width() + 1) / 2, (screen.height() + 1) / 2);
    // Wrapping the text at the maximum width less four margins (960 - 48 = 912) gives the height
    // the body needs at that width.
    body->document()->setTextWidth(maximum.width() - 4 * kMargin);
    const QSize text = body->document()->size().toSize() + QSize(4, 4);
    dialog.setMinimumSize(200, 100);
    dialog.setMaximumSize(maximum);
    // Example: a 300 by 40 text becomes 300 by 60, then 324 by 140 with the margins and room for
    // the button row.
    dialog.resize(text.expandedTo(QSize(200, 60)).boundedTo(maximum) + QSize(2 * kMargin, 80));
    dialog.exec();
    return chosen;
}

void InstallMessageDialogs() {
    // Being static, the service outlives every caller, so the pointer handed over stays valid
    // until the program ends.
    static QtMessageService dialogs;
    setMessageService(&dialogs);
}
