// The player's side of the link: the real data server on the test's own session bus.
#include "data/catraxx_link.h"

#include "data/catraxx_database.h"
#include "data/data_module.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A fixture collection at a path inside the test's folder, its folders made.
QString makeCollectionAt(const QString& relative) {
    // The parent folders are made first. The collection is then built at the absolute path inside
    // the test's folder.
    const QString fileName = testenv::path(relative);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return fixture::makeCollection(fileName);
}

// Paths to the current and the old data server programs, set by the build.
const QString kServer = QStringLiteral(QOR_DATASERVER_PATH);
const QString kOldServer = QStringLiteral(QOR_OLD_DATASERVER_PATH);

// Each test gets its own session bus through the bus member, so servers started by one test are
// not seen by another.
class CATraxxLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings name only "Music.db" under a DataFolder that ends in '/'. LastDBname is
        // expected to be that folder joined with the name. The audio folder's trailing '/' is
        // dropped when read.
        collection = makeCollectionAt("catraxx/Music.db");
        // The collection application's own settings name that collection.
        testenv::writeFile("home/.config/Fnp/CATraxx.ini",
                           "[Config]\nDataFolder=" + testenv::path("catraxx/").toUtf8() +
                               "\nDefaultFolderAudio=/media/music/\n"
                               "[Databases_v9]\n1=Music.db\n");
        // Tests that start a server get the current one unless they set another program first.
        DataServerProgram = kServer;
    }
    // The database is closed before the server on the bus is ended.
    void TearDown() override {
        CloseDatabase();
        EndDataServerOnBus();
    }

    // The data module as the program makes it, seeing `running` as the running server.
    void makeDataModule(const QString& running = {}) {
        // The previous module is destroyed before the next is made, so only one exists at a time.
        dm.reset();
        dm = std::make_unique<TDM>(QStringLiteral(QOR_PLAYER_PATH));
        // CATinformation is global state. The running-server facts are set before ReadCATregistry
        // reads the settings.
        CATinformation.FullPathname = running;
        CATinformation.Running = !running.isEmpty();
        ReadCATregistry();
    }

    PrivateDBus bus;
    QString collection;
    std::unique_ptr<TDM> dm;
};

TEST_F(CATraxxLinkTest, ReadsTheCollectionApplicationsSettings) {
    makeDataModule();
    EXPECT_EQ(CATinformation.DataFolder, testenv::path("catraxx/"));
    EXPECT_EQ(CATinformation.LastDBname, collection);
    EXPECT_EQ(CATinformation.AudioFolder, "/media/music");
    EXPECT_EQ(CATinformation.ImageFolder, "");
    // The ImageFolder and FavEditor values do not come from the written settings, which name
    // neither.
    EXPECT_EQ(CATinformation.FavEditor, "c:\\windows\\notepad.exe");
}

TEST_F(CATraxxLinkTest, ConnectsToARunningServerAndHandsItTheTemporaryFolder) {
    DataServerProcess server(kServer, {"--database", collection});
    makeDataModule(kServer);
    ASSERT_TRUE(ConnectToDataServer(0)) << EarlyExitText1.toStdString();
    EXPECT_EQ(CATinformation.Status, "Connected to RunningInstance");
    EXPECT_FALSE(CATinformation.NewInstance);
    EXPECT_EQ(CATinformation.Version, "9.30.0.0");
    EXPECT_EQ(CATinformation.DBname, collection);
    EXPECT_EQ(CATinformation.Dir, testenv::path("catraxx"));
    EXPECT_FALSE(CATinformation.TemplateFolder.isEmpty());
    EXPECT_EQ(CATserver().tempFolder(), APPinformation.TmpServerDir);
    // Connected to a running server, the start database asked for is ignored and the server's own
    // stays.
    EXPECT_TRUE(ChooseStartDatabase(testenv::path("elsewhere.db")));  // keeps the server's
    EXPECT_EQ(CATinformation.DBname, collection);
}

TEST_F(CATraxxLinkTest, StartsAServerAndFallsBackFromADeletedLatestDatabase) {
    // The collection is made and then deleted. No server is running, so connecting starts a new
    // instance with no database. Choosing the missing file falls back to the collection named in
    // the settings.
    const QString latest = makeCollectionAt("old/Latest.db");
    QFile::remove(latest);
    makeDataModule();
    ASSERT_TRUE(ConnectToDataServer(0)) << EarlyExitText1.toStdString();
    EXPECT_EQ(CATinformation.Status, "Connected to NewInstance");
    EXPECT_TRUE(CATinformation.NewInstance);
    EXPECT_EQ(CATinformation.Version, "9.30.0.0");
    EXPECT_EQ(CATinformation.DBname, "");
    ASSERT_TRUE(ChooseStartDatabase(latest)) << EarlyExitText1.toStdString();
    EXPECT_EQ(CATinformation.DBname, collection);
    EXPECT_EQ(CATserver().database(), collection);
    EXPECT_TRUE(OpenCATraxxDatabase());
    EXPECT_TRUE(DatabaseIsOpen);
}

TEST_F(CATraxxLinkTest, WithoutAnyDatabaseTheStartEnds) {
    // With the settings' collection gone as well, no database is left to choose, and the start
    // ends with the two texts.
    QFile::remove(collection);
    makeDataModule();
    ASSERT_TRUE(ConnectToDataServer(0));
    EXPECT_FALSE(ChooseStartDatabase(testenv::path("gone.db")));
    EXPECT_EQ(EarlyExitText1, "No database open in CATraxx.");
    EXPECT_EQ(EarlyExitText2, APPinformation.Name + " cannot continue!");
}

TEST_F(CATraxxLinkTest, AnOldServerIsRefusedWhetherRunningOrStarted) {
    const QString text1 = "Your CATraxx version (8.9.0.12) is not compatible with ";
    {
        DataServerProcess server(kOldServer, {"--database", collection});
        makeDataModule(kOldServer);
        EXPECT_FALSE(ConnectToDataServer(0));
        EXPECT_EQ(EarlyExitText1, text1 + APPinformation.Name);
        EXPECT_EQ(EarlyExitText2, "Required version is min. 9.0)");
    }
    // Cleared so the second check cannot pass on the text left by the first.
    EarlyExitText1.clear();
    DataServerProgram = kOldServer;
    makeDataModule();
    EXPECT_FALSE(ConnectToDataServer(0));
    // A started old server still reports a connection before its version is refused.
    EXPECT_EQ(CATinformation.Status, "Connected to NewInstance");
    EXPECT_EQ(EarlyExitText1, text1 + APPinformation.Name);
    EXPECT_EQ(EarlyExitText2, "Required version is min. 9.0)");
}

TEST_F(CATraxxLinkTest, AServerThatCannotStartEndsTheStart) {
    DataServerProgram = testenv::path("no-such-server");
    makeDataModule();
    EXPECT_FALSE(ConnectToDataServer(0));
    EXPECT_EQ(EarlyExitText1, "Cannot connect to new instance of CATraxx.Dataserver!");
    EXPECT_TRUE(EarlyExitText2.startsWith("Error: ")) << EarlyExitText2.toStdString();
}

// The server opens "music.db" in lower case, while the settings' collection is "Music.db". Both
// exist as separate files.
TEST_F(CATraxxLinkTest, TheSamePathInAnotherLetterCaseIsAnotherDatabase) {
    const QString lower = makeCollectionAt("catraxx/music.db");
    DataServerProcess server(kServer, {"--database", lower});
    makeDataModule(kServer);
    ASSERT_TRUE(ConnectToDataServer(0));
    QString serverDatabase;
    // Right after connecting, the player's database name matches the server's, so no difference is
    // reported.
    EXPECT_FALSE(DataServerDatabaseDiffers(serverDatabase));
    CATinformation.DBname = collection;  // ".../Music.db"
    // The names differ only in letter case and still count as different. The out parameter
    // receives the server's path.
    EXPECT_TRUE(DataServerDatabaseDiffers(serverDatabase));
    EXPECT_EQ(serverDatabase, lower);
}

TEST_F(CATraxxLinkTest, AServerKilledMidSessionIsUnavailable) {
    DataServerProcess server(kServer, {"--database", collection});
    makeDataModule(kServer);
    ASSERT_TRUE(ConnectToDataServer(0));
    // The server is killed without warning. The next call through the link throws
    // platform::DataServerError instead of returning.
    server.signal(SIGKILL);
    try {
        CATserver().database();
        FAIL() << "no error";
    } catch (const platform::DataServerError& error) {
        EXPECT_STREQ(error.what(), "The RPC server is unavailable");
    }
}

}  // namespace
