/*
 * Checks how a player start turns into work. FirstRequestText turns a command line into request
 * text, a file name followed by an add flag, and ReadRequestText splits such text back into file
 * and flag. RequestIntake takes command lines forwarded from later starts, copies the named list
 * to a file with the QOR prefix and queues a request for it. Each tick of its timer hands the head
 * of the queue to the processor, deletes the copy and removes the request, and a tick that finds
 * the queue empty stops the timer. Tests read the intake's log to follow each step.
 */
#include "app/request_intake.h"

#include "app/passed_files.h"
#include "data/data_module.h"
#include "data/log.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTimer>

// The flag is written as 0 or -1, and "/add" counts in any case and on either side of the file.
// When several .m3u arguments are given the last one wins, whatever the case of the extension. A
// .pls gives no request. Only the first nine arguments after the program are read: "/ninth.m3u" at
// position nine is taken, while "/late.m3u" at position ten is not.
TEST(FirstRequest, ComesFromThePlaylistFileAndTheAddOption) {
    const struct {
        QStringList arguments;
        const char* request;
    } cases[] = {
        {{"player"}, "Started with no parameters,False"},
        {{"player", "/music/list.m3u"}, "/music/list.m3u,0"},
        {{"player", "/add", "/music/list.m3u"}, "/music/list.m3u,-1"},
        {{"player", "/music/list.m3u", "/Add"}, "/music/list.m3u,-1"},
        {{"player", "/music/a.M3U", "/music/b.m3u"}, "/music/b.m3u,0"},
        {{"player", "/music/list.pls", "/ADD"}, "Started with no parameters,False"},
        {{"player", "1", "2", "3", "4", "5", "6", "7", "8", "9", "/late.m3u"},
         "Started with no parameters,False"},
        {{"player", "1", "2", "3", "4", "5", "6", "7", "8", "/ninth.m3u"}, "/ninth.m3u,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstRequestText(c.arguments), QString::fromUtf8(c.request)) << c.request;
}

// The flag is read after the last comma, so a file name that contains commas survives, as with
// "/a,b,c.m3u,0". The flag is trimmed and may be -1 or True in any case. Text with no comma is all
// file name, with the flag false.
TEST(RequestText, IsReadBackAsFileAndFlag) {
    const struct {
        const char* request;
        const char* file;
        bool add;
    } cases[] = {{"/a.m3u,-1", "/a.m3u", true},
                 {"/a.m3u,0", "/a.m3u", false},
                 {"/a.m3u, True ", "/a.m3u", true},
                 {"/a.m3u,false", "/a.m3u", false},
                 {"/Live, Vol. 2.m3u,True", "/Live, Vol. 2.m3u", true},
                 {"/a,b,c.m3u,0", "/a,b,c.m3u", false},
                 {"/no flag.m3u", "/no flag.m3u", false},
                 {"Started with no parameters,False", "Started with no parameters", false}};
    for (const auto& c : cases) {
        QString file;
        // The flag starts out as the opposite of the expected value, so each check shows that
        // ReadRequestText wrote it, including the false for a request that has no flag.
        bool add = !c.add;
        ReadRequestText(QString::fromUtf8(c.request), file, add);
        EXPECT_EQ(file, QString::fromUtf8(c.file)) << c.request;
        EXPECT_EQ(add, c.add) << c.request;
    }
}

namespace {

// The intake with the real timer and a request processor that records what it was given and
// reads the request's fields.
class IntakeTest : public ::testing::Test {
protected:
    // The intake logs to a file inside the test environment, and tests read it back.
    // ReadyForRequest is set so that ticks may process requests.
    void SetUp() override {
        APPinformation.LogFilename = testenv::path("log.txt");
        LogMode = true;
        intake.ReadyForRequest = true;
    }
    // LogMode is global state, so it is switched off here and later tests do not append to this
    // log.
    void TearDown() override { LogMode = false; }

    QString log() const { return QString::fromUtf8(testenv::readFile(APPinformation.LogFilename)); }

    // The intake is handed a real timer, but tests call ProcessTimer themselves rather than wait
    // for timeouts. isActive shows whether the intake wants more ticks.
    QTimer process;
    QStringList processed;
    // An optional hook the processor runs in the middle of a request. A test uses it to simulate a
    // start that arrives while a request is being carried out.
    std::function<void()> duringRequest;
    // The processor records the head of the queue, runs the hook, then parses the head into
    // PassedFileInformation and returns the parsed file name to the intake.
    RequestIntake intake{process, [this] {
                             processed.append(intake.RequestQueue.first());
                             if (duringRequest) duringRequest();
                             ReadRequestText(intake.RequestQueue.first(),
                                             PassedFileInformation.Filename,
                                             PassedFileInformation.StartOption);
                             return PassedFileInformation.Filename;
                         }};
};

}  // namespace

// The forwarded FNP12.m3u is copied beside itself as QOR12.m3u. Its request is queued at index 0
// and the timer is started. The first tick carries the request out, sets StartOption and deletes
// only the copy. The second tick finds the queue empty and stops the timer.
TEST_F(IntakeTest, AForwardedFileIsCopiedQueuedCarriedOutAndDeleted) {
    const QString written = testenv::writeFile("lists/FNP12.m3u", "#EXTM3U\r\nline\r\n");
    intake.AppInstCmdLineReceived({"/ADD", written});
    const QString copy = testenv::path("lists/QOR12.m3u");
    ASSERT_EQ(intake.RequestQueue, QStringList{copy + ",True"});
    EXPECT_TRUE(process.isActive());
    EXPECT_FALSE(intake.ReceivingCommandLine);
    EXPECT_EQ(testenv::readFile(copy), "#EXTM3U\r\nline\r\n");
    EXPECT_TRUE(log().contains("Request added=0-" + copy + ",True"));
    EXPECT_TRUE(log().contains("frmMain.AppInstCmdLineReceived - " + written + "/-1"));

    intake.ProcessTimer();
    EXPECT_EQ(processed, QStringList{copy + ",True"});
    EXPECT_TRUE(PassedFileInformation.StartOption);
    EXPECT_TRUE(intake.RequestQueue.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(written));  // the file the collection wrote stays
    EXPECT_TRUE(process.isActive());

    intake.ProcessTimer();
    EXPECT_FALSE(process.isActive());
    EXPECT_TRUE(log().contains("frmMain.ProcessTimer           - No more requests"));
}

// A request is made only when the last argument ends in .m3u. Here it is "/ADD", so nothing is
// queued, though AddFlag is still set. A later call that lacks "/ADD" queues a False request, so
// the flag does not carry over from the call before it.
TEST_F(IntakeTest, OnlyALastLineEndingInM3UMakesARequest) {
    const QString list = testenv::writeFile("list.m3u", "x");
    intake.AppInstCmdLineReceived({list, "/ADD"});
    EXPECT_TRUE(intake.RequestQueue.isEmpty());
    EXPECT_TRUE(process.isActive());  // on all the same; its tick finds nothing to do
    EXPECT_TRUE(intake.AddFlag);

    intake.AppInstCmdLineReceived({"/ADD", list});
    intake.AppInstCmdLineReceived({list});
    EXPECT_EQ(intake.RequestQueue, (QStringList{list + ",True", list + ",False"}));
    EXPECT_TRUE(log().contains("Request added=1-" + list + ",False"));
}

// Nothing is processed while ReadyForRequest is false or ReceivingCommandLine is true, and the
// timer keeps running. Once both are clear, the next tick takes the single queued request.
TEST_F(IntakeTest, TicksWaitWhileTheIntakeIsBusy) {
    intake.RequestQueue.append("/none.m3u,False");
    process.start();
    intake.ReadyForRequest = false;
    intake.ProcessTimer();
    intake.ReadyForRequest = true;
    intake.ReceivingCommandLine = true;
    intake.ProcessTimer();
    EXPECT_TRUE(processed.isEmpty());
    EXPECT_TRUE(process.isActive());
    intake.ReceivingCommandLine = false;
    intake.ProcessTimer();
    EXPECT_EQ(processed.size(), 1);
}

// The hook clears itself so that it runs only once.
TEST_F(IntakeTest, AFileArrivingWhileARequestRunsIsTakenOnALaterTick) {
    const QString second = testenv::writeFile("second.m3u", "2");
    intake.RequestQueue.append(testenv::writeFile("first.m3u", "1") + ",False");
    // A forwarded start arrives in a nested event loop while the first request runs.
    duringRequest = [&] {
        duringRequest = nullptr;
        intake.AppInstCmdLineReceived({second});
        // Inside the processor the running request is still at the head of the queue, so the queue
        // holds two requests. The running one is removed only after the processor returns.
        EXPECT_EQ(intake.RequestQueue.size(), 2);
    };
    intake.ProcessTimer();
    ASSERT_EQ(processed.size(), 1);
    EXPECT_EQ(intake.RequestQueue, QStringList{second + ",False"});
    intake.ProcessTimer();
    EXPECT_EQ(processed.last(), second + ",False");
    EXPECT_TRUE(intake.RequestQueue.isEmpty());
}

// The request is queued even though the file is missing. The tick drops it, logs that the QOR copy
// was not deleted, and leaves the timer running.
TEST_F(IntakeTest, AMissingFileIsDroppedAndTheIntakeGoesOn) {
    const QString missing = testenv::path("FNPgone.m3u");
    intake.AppInstCmdLineReceived({missing});
    ASSERT_EQ(intake.RequestQueue.size(), 1);
    intake.ProcessTimer();
    EXPECT_TRUE(intake.RequestQueue.isEmpty());
    EXPECT_TRUE(log().contains("File \"" + testenv::path("QORgone.m3u") + "\" not deleted"));
    EXPECT_TRUE(process.isActive());
}
