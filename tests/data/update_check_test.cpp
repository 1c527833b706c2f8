// The update check against a web server on 127.0.0.1 that serves the information file, the
// release notes and the update file; the user's answers are scripted.
#include "data/update_check.h"

#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"
#include "tests/support/web_server.h"

#include <gtest/gtest.h>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

// Each message body starts with this bold heading and a CRLF line break. Checks on kHeading +
// "..." therefore pin the text that comes right after the heading, not just text found somewhere
// in the body.
const QString kHeading = QStringLiteral("<B>Checking for updates</B>\r\n");

// Answers for the user: the folder picked, and a cancel at the first sign of progress.
class ScriptedUpdateUi : public UpdateCheckUi {
public:
    // Records every release notes URL the check opens, so a test can count how often the notes
    // were shown, for example by the check itself and then again by ShowReleaseNotes.
    void showReleaseNotes(const QString& url) override { releaseNotes.append(url); }
    // Keeps the caption and starting folder the check asks with, and answers with the test's own
    // folder, so no dialog is involved.
    QString chooseFolder(const QString& caption, const QString& start) override {
        folderCaption = caption;
        folderStart = start;
        return folder;
    }
    // Each download adds one "url>target" entry. The cancel callback is kept so that
    // downloadProgress can stop the running download.
    void downloadStarted(const QString& url, const QString& target,
                         std::function<void()> cancelDownload) override {
        started.append(url + u'>' + target);
        cancel = std::move(cancelDownload);
    }
    void downloadProgress(qint64 received, qint64 total) override {
        lastReceived = received;
        lastTotal = total;
        // std::exchange clears cancel before calling it. The cancel therefore runs at most once
        // per download, even when more progress reports follow.
        if (cancelOnProgress && cancel) std::exchange(cancel, nullptr)();
    }
    void downloadEnded() override { ++ended; }

    QString folder;
    bool cancelOnProgress = false;
    QStringList releaseNotes;
    QString folderCaption;
    QString folderStart;
    QStringList started;
    std::function<void()> cancel;
    // -1 means no progress was reported yet. A finished download leaves lastReceived equal to the
    // update's full size.
    qint64 lastReceived = -1;
    qint64 lastTotal = -1;
    int ended = 0;
};

// Builds the same 300000 bytes on every call, so the downloaded file can be compared with a fresh
// copy. The bytes vary (i * 7 % 251), so a lost or repeated chunk changes the content in most
// cases.
QByteArray updateBytes() {
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i) bytes.append(char(i * 7 % 251));
    return bytes;
}

class UpdateCheckTest : public ::testing::Test {
protected:
    // The update location becomes the local server's /download/ folder, which sets both the
    // information file and the release notes URLs. DontTell starts true, so an up-to-date check
    // stays silent unless a test clears it. isOnline is replaced so the real network state cannot
    // affect any test.
    void SetUp() override {
        dataModule = std::make_unique<TDM>(QStringLiteral(QOR_PLAYER_PATH));
        SetUpdateLocation(server.url("/download/"));
        GlobalOptions.DontTell = true;
        ui.folder = testenv::path(QStringLiteral("updates"));
        QDir().mkpath(ui.folder);
        check.isOnline = [] { return true; };
    }

    void serveInformation(const QByteArray& firstLine, const QByteArray& updatePath) {
        server.serve("/download/QORaudioPlayer.inf",
                     {firstLine + "\r\n" + server.url(updatePath).toLatin1() + "\r\n"});
    }

    // Runs the check to its end, the download included.
    void runCheck(TUpdateCheck::Start start = TUpdateCheck::Start::ByHand) {
        // The spy exists before the check starts because a check can end inside CheckForUpdates,
        // for example when offline. In that case finished is already non-empty and waiting would
        // only time out. Exactly one finished signal is expected per check.
        QSignalSpy finished(&check, &TUpdateCheck::finished);
        check.CheckForUpdates(start);
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(30000));
        }
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(check.running());
    }

    // Gives an empty string when nothing was shown, so a contains() check then fails instead of
    // indexing an empty list.
    QString lastText() const {
        return messages.shown.isEmpty() ? QString() : messages.shown.last().body;
    }
    // QDir::Hidden is included so a hidden leftover file in the folder also counts against the "no
    // file left" checks.
    QStringList filesInFolder() const {
        return QDir(ui.folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Members are built in declaration order, and check takes ui by reference in its initializer.
    // So ui must stay declared before check, and check is destroyed first.
    WebServer server;
    ScriptedMessages messages;
    std::unique_ptr<TDM> dataModule;
    ScriptedUpdateUi ui;
    TUpdateCheck check{ui};
};

TEST_F(UpdateCheckTest, NewerVersionIsOfferedAndDownloadedByteForByte) {
    serveInformation("9.2.1.0 beta", "/files/QORaudioPlayer-9.2.1.tar.gz");
    server.serve("/files/QORaudioPlayer-9.2.1.tar.gz", {updateBytes()});
    // Button index 0 answers yes to both questions. Three messages follow: the release notes
    // question, the download question and the final result.
    messages.answerNext({0, 0});  // the release notes, then the download

    runCheck();

    ASSERT_EQ(messages.shown.size(), 3);
    EXPECT_TRUE(messages.shown[0].body.contains(kHeading + "A new version is available."));
    EXPECT_TRUE(messages.shown[0].body.contains("Do you want to see the release notes?"));
    EXPECT_EQ(ui.releaseNotes,
              QStringList{server.url("/download/QORaudioPlayer-ReleaseNotes.htm")});
    check.ShowReleaseNotes();  // as "View releasenotes" does
    EXPECT_EQ(ui.releaseNotes.size(), 2);
    EXPECT_TRUE(messages.shown[1].body.contains(kHeading + "You are using version " +
                                                APPinformation.Version + ".\r\nVersion 9.2.1 " +
                                                "is available for download."))
        << messages.shown[1].body.toStdString();
    EXPECT_EQ(messages.shown[1].buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(ui.folderCaption, "Select folder for the updatefile");
    EXPECT_EQ(ui.folderStart, GetDocumentsFolder(false));

    // The target is the chosen folder plus the file name taken from the update URL.
    const QString target = ui.folder + "/QORaudioPlayer-9.2.1.tar.gz";
    EXPECT_EQ(check.UpdateTarget, target);
    EXPECT_EQ(testenv::readFile(target), updateBytes());
    EXPECT_EQ(filesInFolder(), QStringList{"QORaudioPlayer-9.2.1.tar.gz"});
    EXPECT_FALSE(QFileInfo(target).isExecutable());
    EXPECT_EQ(ui.lastReceived, updateBytes().size());
    EXPECT_EQ(ui.ended, 1);
    EXPECT_TRUE(lastText().contains(kHeading + target));
    EXPECT_TRUE(lastText().contains("has been downloaded!"));
    EXPECT_EQ(messages.shown.last().buttons, QStringList{"OK"});
    // The downloaded information file is deleted once the check is done.
    EXPECT_FALSE(QFileInfo::exists(APPinformation.INFfileName));
    // Every request the check made, for the information file and the update alike, carried the
    // user agent "WebCopy".
    for (const QByteArray& agent : server.userAgents) EXPECT_EQ(agent, "WebCopy");
}

TEST_F(UpdateCheckTest, DecliningTheNotesOrTheDownloadEndsWithTheInformationFileGone) {
    serveInformation("99.0", "/files/update.tar.gz");
    // Index 1 answers no to the release notes and no to the download. The update file is then
    // never requested, which the served paths show.
    messages.answerNext({1, 1});

    runCheck();

    EXPECT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(ui.releaseNotes.isEmpty());
    EXPECT_TRUE(ui.started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(APPinformation.INFfileName));
    EXPECT_FALSE(server.requestedPaths.contains("/files/update.tar.gz"));
}

TEST_F(UpdateCheckTest, SameVersionIsToldOnlyWithoutDontTell) {
    // The served version equals the running one. A word after it ("release") does not make it
    // newer.
    const QByteArray same = APPinformation.Version.toLatin1();
    for (const bool dontTell : {true, false}) {
        SCOPED_TRACE(dontTell);
        // Each pass clears the messages and serves the information file again, so the second pass
        // starts from the same state.
        messages.shown.clear();
        GlobalOptions.DontTell = dontTell;
        serveInformation(same + " release", "/files/update.tar.gz");

        runCheck();

        if (dontTell) {
            EXPECT_TRUE(messages.shown.isEmpty());
        } else {
            ASSERT_EQ(messages.shown.size(), 1);
            EXPECT_TRUE(lastText().contains(kHeading + "<BR>No new version is available!"));
        }
        EXPECT_FALSE(QFileInfo::exists(APPinformation.INFfileName));
    }
}

TEST_F(UpdateCheckTest, ExistingUpdateFileIsReplacedOnlyWhenAllowed) {
    serveInformation("9.2.1.0", "/files/update.tar.gz");
    server.serve("/files/update.tar.gz", {updateBytes()});
    const QString target = ui.folder + "/update.tar.gz";
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        // The old file is written again before each pass, because the overwrite pass replaces it.
        testenv::writeFile("updates/update.tar.gz", "the old update");
        messages.shown.clear();
        // The answers are: no notes, download yes, then overwrite (0) or keep (1). Four messages
        // result, the third being the "already exists" question.
        messages.answerNext({1, 0, overwrite ? 0 : 1});

        runCheck();

        ASSERT_EQ(messages.shown.size(), 4);
        EXPECT_TRUE(messages.shown[2].body.contains(kHeading + target + " already exists."));
        EXPECT_TRUE(messages.shown[2].body.contains("Do you want to overwrite it?"));
        EXPECT_EQ(testenv::readFile(target), overwrite ? updateBytes() : "the old update");
        EXPECT_TRUE(lastText().contains(overwrite
                                            ? QString("has been downloaded!")
                                            : QString("Download was cancelled by the user!")));
        // Whether the file is kept or overwritten, the folder holds only the one file, so no
        // second copy or temporary file remains.
        EXPECT_EQ(filesInFolder(), QStringList{"update.tar.gz"});
    }
}

TEST_F(UpdateCheckTest, CancelledDownloadLeavesNoFile) {
    serveInformation("9.2.1.0", "/files/update.tar.gz");
    server.serve("/files/update.tar.gz", {updateBytes(), 200, {}, 100000});
    // The first progress report calls the cancel callback, so the download stops partway through.
    ui.cancelOnProgress = true;
    messages.answerNext({1, 0});

    runCheck();

    EXPECT_TRUE(check.UpdateCancelled);
    EXPECT_TRUE(lastText().contains(kHeading + "<BR>Download has been cancelled!"));
    EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(' ').toStdString();
    // downloadEnded is still called once for a cancelled download.
    EXPECT_EQ(ui.ended, 1);
}

TEST_F(UpdateCheckTest, FailedUpdateDownloadsLeaveNoFile) {
    // /hop0 starts a chain of 302 redirects (hop0 → hop1 … hop7 → hop8). The case expects an error
    // about redirects.
    for (int i = 0; i < 8; ++i)
        server.serve("/hop" + QByteArray::number(i),
                     {"", 302, server.url("/hop" + QByteArray::number(i + 1)).toLatin1()});
    // This redirects to plain http away from the local server, and the case expects "not https".
    // /redirected, which points back to the local server, is expected to succeed.
    server.serve("/moved", {"", 302, "http://192.0.2.1/update.tar.gz"});
    server.serve("/redirected", {"", 302, server.url("/files/update.tar.gz").toLatin1()});
    server.serve("/files/update.tar.gz", {updateBytes()});
    const struct {
        const char* updatePath;
        const char* reason;  // empty: the download succeeds
    } cases[] = {
        {"/missing/update.tar.gz", "Not Found"},
        {"/moved", "not https"},
        {"/hop0", "redirect"},
        {"/redirected", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updatePath);
        // The folder is made again for each case, so a file left by an earlier case cannot hide a
        // failure.
        QDir(ui.folder).removeRecursively();
        QDir().mkpath(ui.folder);
        messages.shown.clear();
        serveInformation("9.2.1.0", c.updatePath);
        messages.answerNext({1, 0});

        runCheck();

        // An empty reason marks the success case. It only needs the downloaded message, so the
        // no-file checks are skipped.
        if (*c.reason == 0) {
            EXPECT_TRUE(lastText().contains("has been downloaded!")) << lastText().toStdString();
            continue;
        }
        EXPECT_TRUE(lastText().contains(kHeading + "Error downloading updatefile!"))
            << lastText().toStdString();
        EXPECT_TRUE(lastText().contains(c.reason, Qt::CaseInsensitive)) << lastText().toStdString();
        EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(' ').toStdString();
    }
}

TEST_F(UpdateCheckTest, UnusableInformationFileEndsWithItsMessage) {
    server.serve("/garbage.inf", {"<html><body>Service unavailable</body></html>\r\n"});
    server.serve("/empty.inf", {""});
    // A valid version line followed by 70 KiB of filler, which is over the 64 KiB limit the error
    // names.
    server.serve("/oversized.inf", {"9.9.9.9\r\n" + QByteArray(70 * 1024, 'x')});
    server.serve("/moved.inf", {"", 301, "http://192.0.2.1/QORaudioPlayer.inf"});
    const struct {
        QString url;
        const char* reason;
    } cases[] = {
        {server.url("/download/"), "Not Found"},
        {server.url("/garbage.inf"), "does not begin with a version number"},
        {server.url("/empty.inf"), "does not begin with a version number"},
        {server.url("/oversized.inf"), "larger than 64 KiB"},
        {server.url("/moved.inf"), "not https"},
        {WebServer::refusingUrl("/QORaudioPlayer.inf"), "refused"},
        {"http://192.0.2.1/QORaudioPlayer.inf", "Only https"},
    };
    // Errors are only shown when DontTell is off.
    GlobalOptions.DontTell = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        messages.shown.clear();
        // The information URL is set directly here, without SetUpdateLocation, so any URL can be
        // tried.
        APPinformation.INFfileURL = c.url;

        runCheck();

        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(lastText().contains(kHeading + "Error downloading info-file!"))
            << lastText().toStdString();
        EXPECT_TRUE(lastText().contains(c.reason, Qt::CaseInsensitive)) << lastText().toStdString();
        EXPECT_EQ(messages.shown.last().buttons, QStringList{"OK"});
        EXPECT_FALSE(QFileInfo::exists(APPinformation.INFfileName));
        // An information file error leaves UpdateErrorCode at 0, because it is not an update file
        // error.
        EXPECT_EQ(check.UpdateErrorCode, 0);
    }
}

// A failed update download's error is not reported again by the next check.
TEST_F(UpdateCheckTest, NextCheckStartsWithoutTheLastDownloadsError) {
    // The first check fails on the update file download.
    serveInformation("9.2.1.0", "/missing/update.tar.gz");
    messages.answerNext({1, 0});
    runCheck();
    ASSERT_TRUE(lastText().contains("Error downloading updatefile!"));

    messages.shown.clear();
    // The second check serves the current version while DontTell is still true. It must show
    // nothing at all, so any message would be the first check's error shown again.
    serveInformation(APPinformation.Version.toLatin1(), "/missing/update.tar.gz");
    runCheck();
    EXPECT_TRUE(messages.shown.isEmpty()) << lastText().toStdString();
}

TEST_F(UpdateCheckTest, OfflineOrUnconfiguredCheckAsksNothingOfTheServer) {
    // Offline, the check shows one message with a Continue button and never contacts the server.
    check.isOnline = [] { return false; };
    runCheck();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(lastText().contains(kHeading + "<BR>You're not connected to the internet!"));
    EXPECT_EQ(messages.shown.last().buttons, QStringList{"Continue"});

    // LogMode is on so the "no update location" message is also written to the log file, which is
    // checked at the end.
    LogMode = true;
    SetUpdateLocation({});
    for (const auto start : {TUpdateCheck::Start::Scheduled, TUpdateCheck::Start::ByHand}) {
        messages.shown.clear();
        runCheck(start);
        // Without an update location, a scheduled check stays silent and only a check started by
        // hand says why.
        EXPECT_EQ(messages.shown.size(), start == TUpdateCheck::Start::ByHand ? 1 : 0);
    }
    EXPECT_TRUE(lastText().contains("No update location is configured."));
    messages.shown.clear();
    // ShowReleaseNotes gives the same message and opens nothing.
    check.ShowReleaseNotes();
    EXPECT_TRUE(lastText().contains("No update location is configured."));
    EXPECT_TRUE(ui.releaseNotes.isEmpty());
    EXPECT_TRUE(
        testenv::readFile(APPinformation.LogFilename).contains("No update location is configured"));
    // No request reached the server in any of these steps.
    EXPECT_TRUE(server.requestedPaths.isEmpty());
}

TEST(UpdateLocation, NamesTheProgramsFilesInTheFolder) {
    APPinformation.Name = QStringLiteral("QORaudioPlayer");
    // With or without the trailing slash, the folder gives the same file URLs: the program name
    // plus ".inf", and the program name plus "-ReleaseNotes.htm".
    for (const QString& folder : {QStringLiteral("https://example.org/download"),
                                  QStringLiteral("https://example.org/download/")}) {
        SetUpdateLocation(folder);
        EXPECT_EQ(APPinformation.INFfileURL, "https://example.org/download/QORaudioPlayer.inf");
        EXPECT_EQ(APPinformation.ReleaseNotesURL,
                  "https://example.org/download/QORaudioPlayer-ReleaseNotes.htm");
    }
}

}  // namespace
