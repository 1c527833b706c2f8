/*
 * Installs itself as the message service for its lifetime, records each message, and answers with
 * the scripted indexes in order, then 0.
 */
#include "tests/support/scripted_messages.h"

ScriptedMessages::ScriptedMessages(QList<int> answers) : answers_(std::move(answers)) {
    setMessageService(this);
}

ScriptedMessages::~ScriptedMessages() { setMessageService(nullptr); }

int ScriptedMessages::show(const MessageText& message) {
    shown.append(message);
    return answers_.isEmpty() ? 0 : answers_.takeFirst();
}
