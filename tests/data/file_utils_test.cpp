/*
 * Checks the text helpers, file operations and environment queries by calling each with fixed
 * inputs and comparing the exact strings returned. The file operations return an empty string on
 * success and otherwise a text of the form "Copy of ... failed. Error: reason". The reason comes
 * from the same table FileOperationErrorText gives, so the tests match those texts. Files are made
 * under the test folder through testenv, and the last test runs the Qt event loop itself.
 */
#include "data/file_utils.h"

#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace {

// Turns a UTF-8 literal into a QString, so expectations that hold non-ASCII text compare
// correctly.
QString q(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TEST(TextUtilities, SecondsToTimeText) {
    // Under an hour the minutes are padded with a space to two places, so 65 gives " 1:05". From
    // an hour on, the hours lead: 3725 = 1 h 2 min 5 s gives " 1:02:05". A negative count shows as
    // zero.
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {0, " 0:00"},       {65, " 1:05"},       {3599, "59:59"},
        {3725, " 1:02:05"}, {36000, "10:00:00"}, {-5, " 0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(SecondsToTimeText(c.seconds), q(c.text)) << c.seconds;
}

TEST(TextUtilities, VersionNumbersBothWays) {
    const struct {
        const char* text;
        int number;
    } toNumber[] = {
        {"9.1", 9010000}, {"9.24.0.0", 9240000},   {" 1 . 2 . 3 . 4 ", 1020304}, {"x.5", 50000},
        {"", 0},          {"12.0.0.99", 12000099},
    };
    for (const auto& c : toNumber) EXPECT_EQ(VersionTextToNumber(q(c.text)), c.number) << c.text;

    const struct {
        int number;
        int parts;
        const char* text;
    } toText[] = {
        {9240000, 2, "9.24"},    {9010203, 4, "9.1.2.3"},      {9010003, 4, "9.1.3"},
        {9010203, 1, "9"},       {9010203, 3, "9.1.2"},        {9000000, 4, "9.0"},
        {9010203, 7, "9.1.2.3"}, {12345678, 4, "12.34.56.78"},
    };
    for (const auto& c : toText)
        EXPECT_EQ(VersionNumberToText(c.number, c.parts), q(c.text)) << c.number << "/" << c.parts;
}

// Fields count from 1, and field 0 or one past the end gives a null string. With trim set the
// field loses its surrounding spaces, and later separators still split, so field 2 of
// "key=value=more" is "value".
TEST(TextUtilities, FieldsAndQuotes) {
    EXPECT_EQ(GetField(q("a,b,c"), q(","), 3, false), q("c"));
    EXPECT_EQ(GetField(q("a,b,c"), q(","), 4, false), QString());
    EXPECT_EQ(GetField(q("a,b,c"), q(","), 0, false), QString());
    EXPECT_EQ(GetField(q(" a , b "), q(","), 2, true), q("b"));
    EXPECT_EQ(GetField(q(" a , b "), q(","), 2, false), q(" b "));
    EXPECT_EQ(GetField(q("key=value=more"), q("="), 2, true), q("value"));
    // Empty text counts as one field, and an empty field between two separators still counts, so
    // "a,,b" has 3.
    EXPECT_EQ(CountFields(QString(), q(",")), 1);
    EXPECT_EQ(CountFields(q("a,,b"), q(",")), 3);

    // Text already wrapped in the quote comes back unchanged; the quote is a double quote unless
    // another is given.
    EXPECT_EQ(QuoteText(QString()), q("\""));
    EXPECT_EQ(QuoteText(q("a b")), q("\"a b\""));
    EXPECT_EQ(QuoteText(q("\"a\"")), q("\"a\""));
    EXPECT_EQ(QuoteText(q("'a"), q("'")), q("'a'"));
}

// A percent sign with two hex digits becomes that byte, while an incomplete or non-hex escape
// stays as written, so "%zz%41" keeps "%zz" and decodes only "%41".
TEST(TextUtilities, EscapesNamesAndNumbers) {
    const struct {
        const char* in;
        const char* out;
    } percent[] = {
        {"50%25", "50%"}, {"100%", "100%"}, {"a%2", "a%2"}, {"%zz%41", "%zzA"}, {"%c3%a9", "Ã©"},
    };
    for (const auto& c : percent) EXPECT_EQ(DecodePercentEscapes(q(c.in)), q(c.out)) << c.in;

    // Every character that a file name may not hold becomes the given replacement.
    EXPECT_EQ(CleanFileName(q("a\\b/c:d*e?f\"g<h>i|j"), q("_")), q("a_b_c_d_e_f_g_h_i_j"));
    EXPECT_EQ(ExtractUrlFileName(q("https://host/download/QOR.inf")), q("QOR.inf"));
    EXPECT_EQ(ExtractUrlFileName(q("QOR.inf")), q("QOR.inf"));
    // Dots and commas are dropped as separators and the digits read as one number, so
    // "1.234.567,00" gives 123456700; "12 kB" gives 0.
    EXPECT_EQ(StrToInt64NoSeparators(q("1.234.567,00")), 123456700);
    EXPECT_EQ(StrToInt64NoSeparators(q("12 kB")), 0);
    EXPECT_EQ(VariantToText(QVariant()), QString());
    EXPECT_EQ(VariantToText(QVariant(42)), q("42"));
    // Scrambling must change the text, and unscrambling must give all of it back, non-ASCII
    // letters and punctuation included.
    const QString key = q("0123456789abcdef ÄÖ~!");
    EXPECT_NE(ScrambleText(key), key);
    EXPECT_EQ(UnscrambleText(ScrambleText(key)), key);
}

TEST(TextUtilities, JoinPath) {
    // An absolute folder stands for itself; a relative one hangs below the base.
    const struct {
        const char* base;
        const char* folder;
        const char* file;
        const char* out;
    } cases[] = {
        {"/music", "Rock/Album", "01.flac", "/music/Rock/Album/01.flac"},
        {"/music/", "Rock/Album/", "01.flac", "/music/Rock/Album/01.flac"},
        {"/music", "/srv/audio", "01.flac", "/srv/audio/01.flac"},
        {"/music", "", "01.flac", "/music/01.flac"},
        {"/music", "Rock", "", "/music/Rock/"},
        {"/music", "", "", ""},
    };
    // A trailing slash on base or folder does not double the separator. An empty file name leaves
    // a trailing slash, and with folder and file both empty the result is empty.
    for (const auto& c : cases)
        EXPECT_EQ(JoinPath(q(c.base), q(c.folder), q(c.file)), q(c.out))
            << c.base << "|" << c.folder;
}

TEST(FileOperations, ErrorTexts) {
    // Codes with a text of their own map to it, and any other gives "Errorcode: " and the number.
    // With aborted set, "Aborted! " goes in front, even of an empty text.
    const struct {
        int code;
        bool aborted;
        const char* text;
    } cases[] = {
        {0, false, ""},
        {2, false, "File/Folder not found"},
        {3, false, "Path not found"},
        {5, false, "Access denied"},
        {113, false, "Source & destination files are the same file"},
        {117, false, "Operation cancelled!"},
        {124, false, "Invalide source/destination path"},
        {1223, false, "Operation canceled"},
        {999, false, "Errorcode: 999"},
        {0, true, "Aborted! "},
        {5, true, "Aborted! Access denied"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileOperationErrorText(c.code, c.aborted), q(c.text));
    // Shell-open codes use their own table, and an unknown code gives "Unknown error".
    EXPECT_EQ(ShellOpenErrorText(31),
              q("No application associated with the given filename extension"));
    EXPECT_EQ(ShellOpenErrorText(99), q("Unknown error"));
}

TEST(FileOperations, CopyFolder) {
    testenv::writeFile(q("src/a.txt"), "a");
    testenv::writeFile(q("src/sub/b.txt"), "b");
    const QString src = testenv::path(q("src"));
    const QString dest = testenv::path(q("dest"));
    // Trailing slashes on both paths are accepted, and the whole tree, subfolder included, is
    // copied.
    EXPECT_EQ(CopyFolder(src + u'/', dest + u'/', false), QString());
    EXPECT_EQ(testenv::readFile(dest + q("/sub/b.txt")), "b");

    // Without Force an existing folder is left alone, whatever the source holds now.
    testenv::writeFile(q("src/a.txt"), "changed");
    EXPECT_EQ(CopyFolder(src, dest, false), q("The folder \"%1\" already exists").arg(dest));
    EXPECT_EQ(testenv::readFile(dest + q("/a.txt")), "a");
    // With Force the existing copy is overwritten by the changed file.
    EXPECT_EQ(CopyFolder(src, dest, true), QString());
    EXPECT_EQ(testenv::readFile(dest + q("/a.txt")), "changed");

    const QString missing = testenv::path(q("missing"));
    EXPECT_EQ(CopyFolder(missing, dest, true),
              q("Copy of folder \"%1\" to \"%2\" failed. Error: File/Folder not found")
                  .arg(missing, dest));
    // Copying a folder into its own subfolder fails and creates nothing there.
    EXPECT_TRUE(CopyFolder(src, src + q("/sub/inner"), true)
                    .endsWith(q("Invalide source/destination path")));
    EXPECT_FALSE(QFileInfo::exists(src + q("/sub/inner")));
}

TEST(FileOperations, DeleteFolderRefusesRootAndHome) {
    testenv::writeFile(q("home/keep.txt"), "k");
    // The root, the home folder with or without a trailing slash, and an empty path are each
    // refused with Access denied.
    for (const QString& folder : {q("/"), QDir::homePath(), QDir::homePath() + u'/', QString()}) {
        EXPECT_TRUE(DeleteFolder(folder).endsWith(q("Error: Access denied")))
            << folder.toStdString();
    }
    // The test folder's home/keep.txt is still there after the refusals.
    EXPECT_TRUE(QFile::exists(testenv::path(q("home/keep.txt"))));

    testenv::writeFile(q("gone/sub/deep/x"), "x");
    // A trailing slash is accepted and the folder goes with all its nested content; a second
    // delete then fails with not found.
    EXPECT_EQ(DeleteFolder(testenv::path(q("gone/"))), QString());
    EXPECT_FALSE(QFileInfo::exists(testenv::path(q("gone"))));
    EXPECT_EQ(DeleteFolder(testenv::path(q("gone"))),
              q("Delete of folder content \"%1\" failed. Error: File/Folder not found")
                  .arg(testenv::path(q("gone"))));
}

TEST(FileOperations, CopyAndDeleteFiles) {
    const QString file = testenv::writeFile(q("a.txt"), "content");
    const QString target = testenv::path(q("new/folder"));
    // A target ending in a slash names a folder, which is created with its parents before the
    // copy.
    EXPECT_EQ(CopyFileShell(file, target + u'/'), QString());
    EXPECT_EQ(testenv::readFile(target + q("/a.txt")), "content");
    // The file already sits in the root, so copying it there is refused as the same file.
    EXPECT_EQ(CopyFileShell(file, testenv::root()),
              q("Copy of file \"%1\" to \"%2\" failed. Error: Source & destination files are the "
                "same file")
                  .arg(file, testenv::root()));
    EXPECT_TRUE(
        CopyFileShell(testenv::path(q("none.txt")), target).endsWith(q("File/Folder not found")));
    // The target holds only a.txt, hidden files included, so the failed copy left nothing behind.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});

    EXPECT_EQ(DeleteFileShell(file), QString());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(DeleteFileShell(file),
              q("Delete of file \"%1\" failed. Error: File/Folder not found").arg(file));
    // DeleteFileShell refuses a folder with Access denied.
    EXPECT_TRUE(DeleteFileShell(target).endsWith(q("Access denied")));
}

TEST(FileOperations, TempFilesAndFileFacts) {
    const QString folder = testenv::path(q("tmp"));
    QDir().mkpath(folder);
    // Each call creates an empty file in the folder with a QOR prefix and the given suffix. A
    // trailing slash on the folder makes no difference, and two calls give two different names.
    const QString first = MakeTempFileName(folder, q(".html"));
    const QString second = MakeTempFileName(folder + u'/', q(".html"));
    EXPECT_NE(first, second);
    for (const QString& name : {first, second}) {
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith(q("QOR")));
        EXPECT_TRUE(name.endsWith(q(".html")));
        EXPECT_EQ(QFileInfo(name).size(), 0);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);  // no ".tmp" left
    // A missing folder throws std::runtime_error instead of returning a name.
    EXPECT_THROW(MakeTempFileName(testenv::path(q("no/such")), q(".html")), std::runtime_error);

    const QString file = testenv::writeFile(q("sized"), QByteArray(1234, 'x'));
    EXPECT_EQ(GetFileSizeOf(file), 1234);
    // For an absent file the size lookup throws while the date lookup returns an invalid
    // QDateTime; FileExistsCheck is false for a folder.
    EXPECT_THROW(GetFileSizeOf(testenv::path(q("absent"))), std::runtime_error);
    EXPECT_TRUE(GetFileDateTime(file).isValid());
    EXPECT_FALSE(GetFileDateTime(testenv::path(q("absent"))).isValid());
    EXPECT_TRUE(FileExistsCheck(file));
    EXPECT_FALSE(FileExistsCheck(folder));
    EXPECT_TRUE(FolderExists(folder));
}

TEST(Environment, FactsOfThisMachine) {
    // The documents folder carries a trailing slash only when asked for.
    EXPECT_EQ(GetDocumentsFolder(true), testenv::documentsFolder() + u'/');
    EXPECT_EQ(GetDocumentsFolder(false), testenv::documentsFolder());
    const QString self = QCoreApplication::applicationFilePath();
    // The process is found by its file name written in upper case, so the match ignores case; a
    // name no running process has gives an empty string.
    EXPECT_EQ(FindRunningProcessPath(QFileInfo(self).fileName().toUpper()), self);
    EXPECT_EQ(FindRunningProcessPath(q("iTunes.exe")), QString());
    EXPECT_FALSE(GetComputerNameText().isEmpty());
    EXPECT_FALSE(GetUserNameText().isEmpty());
    EXPECT_FALSE(GetWindowsVersionText().isEmpty());
    // The player's version text matches the project version passed to the build.
    EXPECT_EQ(GetFileVersionText(q(QOR_PLAYER_PATH)), q(QOR_PROJECT_VERSION));
    // A path with no file behind it throws.
    EXPECT_THROW(GetFileVersionText(self + q(".none")), std::runtime_error);
}

TEST(Environment, ShellOpenReportsAMissingFile) {
    QString error;
    // ShellOpen returns false and puts the reason in error, which differs for a missing file and a
    // missing folder.
    EXPECT_FALSE(ShellOpen(q("open"), testenv::path(q("none.html")), error));
    EXPECT_EQ(error, q("File not found"));
    EXPECT_FALSE(ShellOpen(q("explore"), testenv::path(q("no/such/folder")), error));
    EXPECT_EQ(error, q("Path not found"));
}

TEST(Environment, WaitWithMessagesHandlesEventsAndEndsEarlyOnQuit) {
    bool ticked = false;
    // A 5 ms timer can only fire if the 50 ms wait handles events while it waits.
    QTimer::singleShot(5, [&] { ticked = true; });
    WaitWithMessages(50);
    EXPECT_TRUE(ticked);

    // Quitting the program ends a wait before its time is up.
    constexpr int kWaitMs = 60000;
    qint64 waitedMs = -1;
    // The long wait starts once the event loop runs, inside the loop, and measures how long it
    // lasted.
    QTimer::singleShot(0, [&] {
        QElapsedTimer clock;
        clock.start();
        WaitWithMessages(kWaitMs);
        waitedMs = clock.elapsed();
    });
    // quit is called 20 ms in, while the wait is running, and the wait must notice it and return.
    QTimer::singleShot(20, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // waitedMs stays -1 unless the wait returned, and then it must be under the full minute.
    ASSERT_GE(waitedMs, 0) << "the wait did not return";
    EXPECT_LT(waitedMs, kWaitMs);
}
