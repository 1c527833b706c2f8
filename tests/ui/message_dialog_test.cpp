#include "ui/message_dialog.h"

#include "data/messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

namespace {

// Answers the next dialog as a user would: a click on button, or closing the window when
// button is empty.
void answerWith(const QString& button) {
    QTimer::singleShot(0, [button] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_GE(dialog->width(), 200);
        EXPECT_GE(dialog->height(), 100);
        if (button.isEmpty()) {
            dialog->reject();
            return;
        }
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == button) b->click();
    });
}

}  // namespace

TEST(MessageDialog, ReturnsTheChosenButtonOrMinusOneWhenClosed) {
    QtMessageService dialogs;
    MessageText message;
    message.caption = "QORaudioPlayer";
    message.body =
        "<P align=\"center\"><IMG src=\"Warning3\" width=\"32\" height=\"32\"><BR>Text</P>";
    message.buttons = {"Continue", "Cancel"};

    answerWith("Cancel");
    EXPECT_EQ(dialogs.show(message), 1);
    answerWith("Continue");
    EXPECT_EQ(dialogs.show(message), 0);
    answerWith("");
    EXPECT_EQ(dialogs.show(message), -1);
}

// The programs' start-up: from then on every message is a dialog.
TEST(MessageDialog, InstalledDialogsShowTheMessages) {
    InstallMessageDialogs();
    answerWith("Yes");
    EXPECT_TRUE(ShowSMD(2, 0, "Yes", "No", "Question", ""));
    setMessageService(nullptr);
}
