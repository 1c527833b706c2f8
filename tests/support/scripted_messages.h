#pragma once

#include "data/messages.h"

#include <QList>

// Stands in for the message dialogs while it lives: records every message shown and
// answers with the scripted button indexes, then with the first button.
class ScriptedMessages : public MessageService {
public:
    explicit ScriptedMessages(QList<int> answers = {});
    ~ScriptedMessages() override;

    int show(const MessageText& message) override;
    // The answers to the next messages, in place of what was left.
    void answerNext(QList<int> answers) { answers_ = std::move(answers); }

    QList<MessageText> shown;

private:
    QList<int> answers_;
};
