/*
 * Turns the program's message calls into MessageText values, logs them and hands them to the
 * current MessageService. The service installed by setMessageService is used while one is set;
 * otherwise a console service prints the caption and plain body to standard error. ShowSMD and
 * ShowMsgError wrap their texts in a centred paragraph with an optional picture, while ShowSMD2
 * passes its body on unchanged.
 */
#include "data/messages.h"

#include "data/data_module.h"
#include "data/log.h"

#include <cstdio>

#include <QRegularExpression>

namespace {

MessageService* currentService = nullptr;

// The body's text without its markup: line breaks kept, pictures and other tags dropped.
QString plainText(QString html) {
    // Line breaks are turned into newlines before all tags are stripped, or they would be lost
    // with the other tags.
    html.replace(
        QRegularExpression(QStringLiteral("<BR>"), QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("\n"));
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // &amp; is decoded last, so "&amp;lt;" gives "&lt;" rather than "<".
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.trimmed();
}

// Without a screen: the message goes to standard error and nobody answers.
class ConsoleMessages : public MessageService {
public:
    int show(const MessageText& message) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(message.caption),
                     qPrintable(plainText(message.body)));
        // The console can take no answer, so callers that test for the first button get false.
        return -1;
    }
};

QString iconText(const QString& picture) {
    return QStringLiteral("<IMG src=\"%1\" width=\"32\" height=\"32\"><BR>").arg(picture);
}

QString pictureFor(int msgType) {
    switch (msgType) {
        case 1: return QStringLiteral("Warning3");
        case 2: return QStringLiteral("Question");
        case 3: return QStringLiteral("Error4");
        case 4: return QStringLiteral("Information");
        // Any other kind gets no picture.
        default: return {};
    }
}

QString centredBody(const QString& icon, const QString& text1, const QString& text2) {
    QString body = QStringLiteral("<P align=\"center\">") + icon + text1;
    // text1 follows the picture directly; text2 is added on its own line only when it is not
    // empty.
    if (!text2.isEmpty()) body += QStringLiteral("<BR>") + text2;
    return body + QStringLiteral("</P>");
}

}  // namespace

MessageService& messageService() {
    static ConsoleMessages console;
    // The fallback is a function-local static, created on first use.
    return currentService ? *currentService : console;
}

void setMessageService(MessageService* service) { currentService = service; }

bool ShowSMD(int msgType, int btnD, const QString& btn1, const QString& btn2, const QString& text1,
             const QString& text2) {
    Q_UNUSED(btnD);
    // Messages whose first button is "Exit Program" are not logged.
    if (btn1 != QStringLiteral("Exit Program"))
        WriteToLog(QStringLiteral("TDM.ShowSMD"), text1 + u'*' + text2);
    const QString picture = pictureFor(msgType);
    MessageText message;
    message.caption = APPinformation.Name;
    // Captions always come from APPinformation.Name here, whatever the kind.
    message.body = centredBody(picture.isEmpty() ? QString() : iconText(picture), text1, text2);
    message.buttons = btn2.isEmpty() ? QStringList{btn1} : QStringList{btn1, btn2};
    // Only index 0 counts as yes; the second button and -1 both give false.
    return messageService().show(message) == 0;
}

void ShowSMD2(const QString& heading, const QString& text) {
    WriteToLog(QStringLiteral("TDM.ShowSMD2"), heading + u'*' + text);
    MessageText message;
    message.style = MessageText::Style::Html;
    // An empty heading falls back to the application's name; the body is shown as given, without
    // centring or picture.
    message.caption = heading.isEmpty() ? APPinformation.Name : heading;
    message.body = text;
    message.buttons = {QStringLiteral("OK")};
    messageService().show(message);
}

bool ShowMsgError(const std::exception& error, const QString& text1) {
    // error.what() is read as UTF-8.
    const QString what = QString::fromUtf8(error.what());
    WriteToLog(QStringLiteral("TDM.ShowMsgError"), text1 + u'*' + what);
    MessageText message;
    message.style = MessageText::Style::Error;
    message.caption = APPinformation.Name;
    message.body = centredBody(iconText(QStringLiteral("Error4")), text1, what);
    message.buttons = {QStringLiteral("OK")};
    return messageService().show(message) == 0;
}

QString HandleHTMLescapeChars(const QString& s) {
    QString result = s;
    // "&" is escaped first so that the entities added by the later replacements are not escaped
    // again.
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    return result;
}
