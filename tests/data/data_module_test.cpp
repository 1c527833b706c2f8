/*
 * Tests the data module's start-up and shut-down. Constructing a TDM fills the global
 * APPinformation and CATinformation from the executable's path, the documents and config folders
 * and any running data server; destroying it removes the temporary server folder and, with logging
 * on, writes exit lines to the log. Further cases cover how the executable name selects the
 * variant, a fallback when data folders cannot be created, and moving data left by older layouts.
 */
#include "data/data_module.h"

#include "data/file_utils.h"
#include "data/log.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// Builds a path under the test environment's documents folder.
QString docs(const QString& relative) { return testenv::documentsFolder() + u'/' + relative; }

// LogMode=1 makes the data module write its create and destroy lines to the log file checked after
// the block.
QString enableLogging() {
    return testenv::writeFile(QStringLiteral("home/.config/QOR/QORaudioPlayer.ini"), "LogMode=1\n");
}

}  // namespace

TEST(DataModule, WorksOutNamesFoldersAndVersionsOfTheProgram) {
    enableLogging();
    {
        // The block ends the TDM's life, so the checks after it see what its destructor did.
        TDM dm(QStringLiteral(QOR_PLAYER_PATH));
        const TAPPinformation& app = APPinformation;
        EXPECT_EQ(app.Name, "QORaudioPlayer");
        EXPECT_TRUE(app.WebName.endsWith("/audioPlayer.htm")) << app.WebName.toStdString();
        EXPECT_EQ(app.Dir, QFileInfo(QStringLiteral(QOR_PLAYER_PATH)).absolutePath() + u'/');
        EXPECT_EQ(app.Data, docs("QORdatafiles/QORaudioPlayer/"));
        EXPECT_EQ(app.DataDir, docs("QORresultFiles/QORaudioPlayer/"));
        EXPECT_EQ(app.ResDir, app.Data + "ResultFiles/");
        EXPECT_EQ(app.SqlDir, app.Data + "SQLqueries/");
        EXPECT_EQ(app.TmpDir, docs("QORdatafiles/Temp/"));
        EXPECT_EQ(app.TempDir, app.Data + "Temp/");
        EXPECT_EQ(app.TmpServerDir, app.TmpDir + "DataServer/");
        EXPECT_EQ(app.LogFilename, app.Data + "QORlogfile.txt");
        EXPECT_EQ(app.PrinterSettings, docs("QORdatafiles/PrinterSettings.ini"));
        EXPECT_EQ(app.INFfileName, app.Data + "QORaudioPlayer.inf");
        // The build names no update location unless told to.
        EXPECT_EQ(app.INFfileURL, QString());
        EXPECT_EQ(app.ReleaseNotesURL, QString());
        // Only these folders are created at start-up; DataDir is left for later.
        for (const QString& folder : {app.Data, app.TmpDir, app.TempDir})
            EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_FALSE(QFileInfo::exists(app.DataDir));

        EXPECT_EQ(app.VersionN, VersionTextToNumber(QStringLiteral(QOR_PROJECT_VERSION)));
        EXPECT_FALSE(app.ProdName.isEmpty());
        EXPECT_FALSE(app.Copyright.isEmpty());
        EXPECT_TRUE(app.VersionDate.isValid());
        EXPECT_FALSE(app.Computername.isEmpty());
        EXPECT_FALSE(app.WinVistaAnd7);
        // Values that cannot be detected in this environment read "Unknown".
        for (const QString& text :
             {app.AGversion, app.JetVersion, app.BASSversion, app.AudioDevice, app.iTunesVersion,
              app.iTunesMusicFolder, CATinformation.Version})
            EXPECT_EQ(text, "Unknown");
        EXPECT_EQ(CATinformation.Status, "Not connected");
        EXPECT_EQ(CATinformation.ReqVersion, 9000000);
        EXPECT_FALSE(CATinformation.Running);
        EXPECT_TRUE(QFile::exists(testenv::configFolder() + "/QOR/QORaudioPlayer.ini"));
        EXPECT_FALSE(QFile::exists(testenv::configFolder() + "/Fnp/CATraxx.ini"));

        // A file inside the server folder shows that the destructor removes the folder together
        // with its contents.
        QDir().mkpath(app.TmpServerDir);
        testenv::writeFile(app.TmpServerDir + "page.html", "x");
    }
    EXPECT_FALSE(QFileInfo::exists(APPinformation.TmpServerDir));
    const QString log = QString::fromUtf8(testenv::readFile(APPinformation.LogFilename));
    EXPECT_TRUE(log.contains("TDM.DataModuleCreate           - Exit"));
    EXPECT_TRUE(log.contains("TDM.DataModuleDestroy          - Exit"));
    // LogMode is global, so it is switched off for the tests that follow.
    LogMode = false;
}

// Only a capital V ends the variant name, with any extension ignored regardless of case; the
// variant also changes the required version and the settings file read.
TEST(DataModule, TheVariantFollowsACapitalVAtTheEndOfTheName) {
    const struct {
        const char* executable;
        bool variant;
    } cases[] = {{"QORaudioPlayerV", true},
                 {"QORaudioPlayerV.EXE", true},
                 {"QORaudioPlayerv", false},
                 {"QORaudioPlayer.exe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        // Each case writes the settings file its variant should use, and catraxxStore() must name
        // that file.
        const QString store = testenv::writeFile(
            c.variant ? "home/.config/Fnp/CATvids.ini" : "home/.config/Fnp/CATraxx.ini",
            "[Config]\nDataFolder=/srv/collection\n");
        TDM dm(testenv::path(QString::fromLatin1(c.executable)));
        EXPECT_EQ(dm.isCATvids(), c.variant);
        EXPECT_EQ(CATinformation.ReqVersion, c.variant ? 9240000 : 9000000);
        EXPECT_EQ(dm.catraxxStore().fileName(), store);
        EXPECT_FALSE(APPinformation.Name.contains(".exe", Qt::CaseInsensitive));
        // Not one of our executables: no version, and nothing else lost.
        EXPECT_EQ(APPinformation.VersionN, 0);
        EXPECT_EQ(APPinformation.ProdName, QString());
        EXPECT_FALSE(APPinformation.VersionDate.isValid());
        // Removed so the next case cannot pick up this case's file.
        QFile::remove(store);
    }
}

TEST(DataModule, FindsTheDataServerThatServesThisSession) {
    // The data server registers on this private session bus, so the TDM detects it only through
    // that bus.
    PrivateDBus bus;
    {
        DataServerProcess server(QStringLiteral(QOR_DATASERVER_PATH), {});
        TDM dm(testenv::path("QORaudioPlayer"));
        EXPECT_TRUE(CATinformation.Running);
        EXPECT_EQ(CATinformation.FullPathname, QFileInfo(QOR_DATASERVER_PATH).canonicalFilePath());
    }
    // A program of that name that serves no session is not the data server.
    const QString other = testenv::path("bin/catraxx-dataserver");
    QDir().mkpath(testenv::path("bin"));
    ASSERT_TRUE(QFile::copy("/bin/sleep", other));
    QProcess running;
    running.start(other, {"60"});
    ASSERT_TRUE(running.waitForStarted());
    {
        TDM dm(testenv::path("QORaudioPlayer"));
        EXPECT_FALSE(CATinformation.Running);
    }
    running.kill();
    running.waitForFinished();
}

TEST(DataModule, FallsBackToTheDocumentsFolderWhenItsFoldersCannotBeMade) {
    // A file in place of the data folder makes folder creation fail, so the data, temporary and
    // log paths fall back to the documents folder itself.
    testenv::writeFile(docs("QORdatafiles"), "a file where the folder should be");
    TDM dm(testenv::path("QORaudioPlayer"));
    EXPECT_EQ(APPinformation.Data, testenv::documentsFolder() + u'/');
    EXPECT_EQ(APPinformation.TmpDir, testenv::documentsFolder() + u'/');
    EXPECT_EQ(APPinformation.LogFilename, testenv::documentsFolder() + "/QORlogfile.txt");
}

TEST(DataModule, MovesDataLeftByOlderVersions) {
    const QString exeDir = testenv::path("program/");
    testenv::writeFile(exeDir + "QORlogfile.txt", "old log");
    testenv::writeFile("templates/QORaudioPlayerData/LastPlayList.m3u", "old list");
    TDM dm(exeDir + "QORaudioPlayer");
    // TemplateFolder is set after construction, because MoveOlderData reads it when called.
    CATinformation.TemplateFolder = testenv::path("templates/");
    // The old log is moved out of the executable's folder and the older data folder out of the
    // template folder; afterwards both sources are gone.
    dm.MoveOlderData();
    EXPECT_EQ(testenv::readFile(APPinformation.Data + "LastPlayList.m3u"), "old list");
    EXPECT_EQ(testenv::readFile(APPinformation.Data + "QORlogfile.txt"), "old log");
    EXPECT_FALSE(QFileInfo::exists(testenv::path("templates/QORaudioPlayerData")));
    EXPECT_FALSE(QFileInfo::exists(exeDir + "QORlogfile.txt"));
}
