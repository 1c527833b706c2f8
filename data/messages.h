#pragma once

#include <exception>

#include <QString>
#include <QStringList>

// What a message dialog shows. The body is HTML; it may name the dialog pictures
// ("Warning", "Information", "Error", "Question", "Error2", "Error3", "Warning3", "Error4")
// as image sources.
struct MessageText {
    enum class Style { Standard, Html, Error };
    Style style = Style::Standard;
    QString caption;
    QString body;
    QStringList buttons;  // the first button is the dialog's "yes"
};

// Shows messages and returns the index of the chosen button, or -1 when the dialog was
// closed another way. The programs put a modal Qt dialog in place at start-up; tests script
// the answers.
class MessageService {
public:
    virtual ~MessageService() = default;
    virtual int show(const MessageText& message) = 0;
};

MessageService& messageService();
// Puts service in the place of the default; nullptr brings the default back. The default,
// as a command-line tool needs, writes the caption and the text of the body to standard
// error and answers -1.
void setMessageService(MessageService* service);

// Kinds: 1 warning, 2 question, 3 error, 4 information. True when the first button was
// chosen. btnD is accepted for callers' sake and ignored.
bool ShowSMD(int msgType, int btnD, const QString& btn1, const QString& btn2, const QString& text1,
             const QString& text2);
void ShowSMD2(const QString& heading, const QString& text);
bool ShowMsgError(const std::exception& error, const QString& text1);

QString HandleHTMLescapeChars(const QString& s);
