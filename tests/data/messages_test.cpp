/*
 * Checks the message helpers through ScriptedMessages, which records each message shown (caption,
 * HTML body and buttons) and answers with scripted button choices. ShowSMD builds a centred HTML
 * body with an icon chosen by kind. It returns true for the first button and false for the second
 * or for a window closed without one. ShowSMD2 shows a page with one OK button and ShowMsgError
 * shows an exception, and both write their texts to the log.
 */
#include "data/messages.h"

#include "data/data_module.h"
#include "data/log.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        APPinformation.Name = QStringLiteral("QORaudioPlayer");
        APPinformation.LogFilename = testenv::path(QStringLiteral("log.txt"));
        LogMode = true;
    }
    void TearDown() override { LogMode = false; }
    QString log() const { return QString::fromUtf8(testenv::readFile(APPinformation.LogFilename)); }
};

}  // namespace

TEST_F(MessagesTest, ShowSMDBuildsItsBodyIconAndButtons) {
    // Kinds 1 to 4 each name an icon; kind 7 shows none.
    const struct {
        int kind;
        const char* picture;
    } kinds[] = {{1, "Warning3"}, {2, "Question"}, {3, "Error4"}, {4, "Information"}, {7, nullptr}};
    for (const auto& k : kinds) {
        ScriptedMessages messages;
        // Without scripted answers the first button is taken, so ShowSMD returns true; the two
        // texts are joined by a line break under the icon.
        EXPECT_TRUE(ShowSMD(k.kind, 0, "Yes", "No", "<b>First</b>", "Second"));
        ASSERT_EQ(messages.shown.size(), 1);
        const MessageText& shown = messages.shown[0];
        const QString icon = k.picture
                                 ? QStringLiteral("<IMG src=\"%1\" width=\"32\" height=\"32\"><BR>")
                                       .arg(QString::fromLatin1(k.picture))
                                 : QString();
        EXPECT_EQ(shown.body, "<P align=\"center\">" + icon + "<b>First</b><BR>Second</P>");
        EXPECT_EQ(shown.caption, "QORaudioPlayer");
        EXPECT_EQ(shown.buttons, (QStringList{"Yes", "No"}));
    }
}

TEST_F(MessagesTest, ShowSMDAnswersAndLogs) {
    // The first call gets the second button; the second gets -1, a window closed without a button.
    ScriptedMessages messages({1, -1});
    EXPECT_FALSE(ShowSMD(2, 0, "Yes", "No", "Question", ""));  // second button
    EXPECT_FALSE(ShowSMD(4, 0, "Continue", "", "Info", ""));   // closed by its frame
    EXPECT_EQ(messages.shown[1].buttons, QStringList{"Continue"});
    EXPECT_EQ(messages.shown[1].body,
              "<P align=\"center\"><IMG src=\"Information\" width=\"32\" "
              "height=\"32\"><BR>Info</P>");
    // The log joins the two texts with an asterisk.
    EXPECT_TRUE(log().contains("TDM.ShowSMD                    - Question*"));
    // This call returns true and leaves its text out of the log.
    EXPECT_TRUE(ShowSMD(3, 0, "Exit Program", "", "Fatal", "Second line"));
    EXPECT_FALSE(log().contains("Fatal"));
}

TEST_F(MessagesTest, ShowSMD2AndShowMsgError) {
    ScriptedMessages messages;
    // An empty caption falls back to the program name, and the page is shown as given with a
    // single OK button.
    ShowSMD2("", "<P>page</P>");
    ShowSMD2("Heading", "x");
    EXPECT_EQ(messages.shown[0].caption, "QORaudioPlayer");
    EXPECT_EQ(messages.shown[0].body, "<P>page</P>");
    EXPECT_EQ(messages.shown[0].buttons, QStringList{"OK"});
    EXPECT_EQ(messages.shown[1].caption, "Heading");

    // The given text and the exception's message stand on separate lines under the error icon, and
    // both go to the log.
    EXPECT_TRUE(ShowMsgError(std::runtime_error("disk gone"), "Copy failed"));
    EXPECT_EQ(messages.shown[2].body,
              "<P align=\"center\"><IMG src=\"Error4\" width=\"32\" "
              "height=\"32\"><BR>Copy failed<BR>disk gone</P>");
    EXPECT_EQ(messages.shown[2].buttons, QStringList{"OK"});
    EXPECT_TRUE(log().contains("TDM.ShowMsgError               - Copy failed*disk gone"));
    EXPECT_TRUE(log().contains("TDM.ShowSMD2                   - Heading*x"));
}

TEST(Messages, HandleHTMLescapeChars) {
    // Every & is escaped, even one that already starts an entity, along with angle brackets and
    // double quotes.
    EXPECT_EQ(HandleHTMLescapeChars("a&lt;b"), "a&amp;lt;b");
    EXPECT_EQ(HandleHTMLescapeChars("<a href=\"x\">&</a>"),
              "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

// A command-line tool has no dialogs: the message goes to standard error, unanswered.
TEST_F(MessagesTest, WithoutDialogsTheTextGoesToStandardErrorUnanswered) {
    // With no dialog, tags are stripped, entities decoded and line breaks turned into newlines.
    // Each message gets its caption and a colon in front, and ShowSMD answers false.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ShowSMD(2, 0, "Yes", "No", "<b>Delete</b> &quot;a&amp;b&quot;?", "Second"));
    ShowSMD2("Heading", "<P>one<br>two</P>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QORaudioPlayer: Delete \"a&b\"?\nSecond\nHeading: one\ntwo\n");
}
