/*
 * Checks WriteToLog and FormatLogLine. While LogMode is on, each call appends one line to the file
 * named in APPinformation.LogFilename. The tests read that file back to check its layout and byte
 * order mark, that lines from many threads do not mix, and what happens when the file cannot be
 * opened or written. LogTest points the log at a file in the test folder and turns logging on
 * before each test and off after it.
 */
#include "data/log.h"

#include "data/data_module.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>

namespace {

// Reads the log, drops the leading byte order mark, splits on CRLF and removes the empty piece
// after the final line break.
QStringList logLines() {
    QByteArray text = testenv::readFile(APPinformation.LogFilename);
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        APPinformation.LogFilename = testenv::path(QStringLiteral("QORlogfile.txt"));
        LogMode = true;
    }
    void TearDown() override { LogMode = false; }
};

}  // namespace

TEST_F(LogTest, NothingIsTouchedWhileLoggingIsOff) {
    // With logging off nothing is written and no file is created.
    LogMode = false;
    WriteToLog(QStringLiteral("TDM.Test"), QStringLiteral("text"));
    EXPECT_FALSE(QFile::exists(APPinformation.LogFilename));
}

TEST_F(LogTest, LinesHaveTheirColumnsAndOneByteOrderMark) {
    WriteToLog(QStringLiteral("frmMain.FormCreate"), QStringLiteral("Exit"));
    WriteToLog(QString(40, u'W'), QStringLiteral("Grüße"));
    const QByteArray raw = testenv::readFile(APPinformation.LogFilename);
    EXPECT_TRUE(raw.startsWith("\xEF\xBB\xBF"));
    // Two writes leave exactly one byte order mark at the start.
    EXPECT_EQ(raw.count("\xEF\xBB\xBF"), 1);
    EXPECT_TRUE(raw.endsWith("\r\n"));

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    // The date and time fit in 24 characters here, so the separator sits at column 55,
    // and a 40-character writer shifts it to column 65.
    EXPECT_EQ(lines[0].indexOf(QStringLiteral(" - ")) + 1, 55);
    EXPECT_EQ(lines[0].mid(24, 30), QStringLiteral("frmMain.FormCreate").leftJustified(30));
    // A line is 24 characters of date and time, the writer padded to 30, " - " and the text padded
    // to 100, which makes 157.
    EXPECT_EQ(lines[0].size(), 24 + 30 + 3 + 100);
    EXPECT_EQ(lines[1].indexOf(QStringLiteral(" - ")) + 1, 65);
    // The longer writer is not cut, so the text starts at 24 + 40 + 3 = 67.
    EXPECT_EQ(lines[1].mid(67).trimmed(), QStringLiteral("Grüße"));
}

TEST(LogFormat, LongValuesAreKeptWhole) {
    const QString text(150, u't');
    // Text longer than the 100-character column is kept whole.
    const QString line = FormatLogLine(QDateTime::currentDateTime(), QStringLiteral("w"), text);
    EXPECT_TRUE(line.endsWith(text));
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
    // 8 threads times 1000 lines makes 8000 lines, each of which must be whole and different from
    // the rest, so none is split, merged or lost.
    constexpr int kThreads = 8;
    constexpr int kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                WriteToLog(QStringLiteral("Scrobbler"),
                           QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    for (auto& thread : threads) thread.join();

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), kThreads * kLines);
    QSet<QString> seen;
    for (const QString& line : lines) {
        ASSERT_EQ(line.size(), 157) << line.toStdString();
        ASSERT_EQ(line.mid(24, 33),
                  QStringLiteral("Scrobbler").leftJustified(30) + QStringLiteral(" - "));
        seen.insert(line.mid(57).trimmed());
    }
    EXPECT_EQ(seen.size(), kThreads * kLines);
}

TEST_F(LogTest, ALogFileThatCannotBeOpenedIsPassedOver) {
    ScriptedMessages messages;
    QDir().mkpath(APPinformation.LogFilename);  // a folder where the file should be
    WriteToLog(QStringLiteral("TDM.Test"), QStringLiteral("text"));
    // A log file that cannot be opened is skipped without any message.
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(LogTest, AFailedWriteIsReportedOnceAndTheProgramGoesOn) {
    ScriptedMessages messages;
    // Writing to /dev/full fails; the first failure shows one message with a Continue button, and
    // the second write shows none.
    APPinformation.LogFilename = QStringLiteral("/dev/full");
    WriteToLog(QStringLiteral("TDM.Test"), QStringLiteral("one"));
    WriteToLog(QStringLiteral("TDM.Test"), QStringLiteral("two"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("Failed to write to logfile.")));
    EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("Error: ")));
    EXPECT_EQ(messages.shown[0].buttons, QStringList{"Continue"});
}
