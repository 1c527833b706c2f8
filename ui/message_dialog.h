#pragma once

#include "data/messages.h"

// The program's message dialogs: modal, the HTML body centred in a framed panel, at most
// half the screen wide and high and at least 200 by 100 pixels.
class QtMessageService : public MessageService {
public:
    int show(const MessageText& message) override;
};

// Puts the dialogs in the place of the messages' default. The programs call it as soon as
// their QApplication exists, before anything can show a message.
void InstallMessageDialogs();
