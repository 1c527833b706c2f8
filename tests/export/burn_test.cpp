/*
 * Tests burning export entries through BurnController to the TDM2 module's DVDCD burner, which is
 * constructed with an image file path and writes to that file. Each test makes short FLAC sources,
 * shows the window's routines with FormShow, presses burn and waits for the burner's writeDone
 * signal. Results are read back by extracting the image with xorriso, under Rock Ridge and under
 * Joliet, and through the controller's message log. The cases cover multisession, test writes,
 * duplicate, long and missing files, a file-size limit that makes the write fail, erasing,
 * ejecting and loading, plus drive-less and text-formatting checks.
 */
#include "data/file_utils.h"
#include "export/burn_controller.h"
#include "export/burner_module.h"
#include "tests/support/audio_capture.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs xorriso on the image; its standard output.
QString Xorriso(const QStringList& arguments) {
    // Runs with a 60-second limit. A nonzero exit fails the test with stderr shown, and stdout is
    // returned either way.
    QProcess process;
    process.start(QStringLiteral("xorriso"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Every file under folder, by its path relative to folder, with its bytes.
QMap<QString, QByteArray> FilesUnder(const QString& folder) {
    // Only files are collected, recursively. The QMap keeps keys sorted, so comparing two maps
    // does not depend on iteration order.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), testenv::readFile(path));
    }
    return files;
}

class BurnTest : public ::testing::Test {
protected:
    // Each call makes a new source numbered by sources (0.flac, 1.flac, …), so equal titles still
    // get distinct files. The entry carries the file, the title, artist "Band" and the length in
    // seconds.
    ExportEntry track(const QString& title, int seconds = 1) {
        const QString file = audiotest::makeAudio(QStringLiteral("src/%1.flac").arg(sources++),
                                                  QStringLiteral("sine=duration=%1").arg(seconds));
        return {file, title, QStringLiteral("Band"), {}, seconds, {}};
    }

    // Shows the window's routines on the image file's drive, burns entries and waits for the
    // write to end. True when the write began.
    bool burn(const QList<ExportEntry>& entries) {
        // Drive letter 'D' with the pattern "%1 - %2" names files "Title - Band.flac". The spy is
        // created before the click so that writeDone cannot be missed.
        controller.FormShow(QChar(u'D'), entries, QStringLiteral("%1 - %2"));
        QSignalSpy done(&module.DVDCD, &platform::Burner::writeDone);
        controller.btnBurnClick();
        // When Abort is not shown the burn never started, so the controller's messages are printed
        // to explain why.
        if (!controller.progress().AbortVisible) {
            std::fprintf(stderr, "%s\n", qPrintable(controller.messages().join(u'\n')));
            return false;
        }
        EXPECT_TRUE(done.wait(60000));
        return true;
    }

    // The files of the image as a reader of Rock Ridge (or, when joliet, of Joliet) sees them.
    QMap<QString, QByteArray> readBack(bool joliet = false) {
        // The output folder is cleared on each call, so files from an earlier read cannot mix in.
        const QString out = testenv::path(joliet ? QStringLiteral("joliet") : QStringLiteral("rr"));
        QDir(out).removeRecursively();
        // With Rock Ridge turned off and Joliet on, names come from the Joliet tree.
        QStringList arguments{QStringLiteral("-abort_on"), QStringLiteral("FAILURE")};
        if (joliet)
            arguments << QStringLiteral("-rockridge") << QStringLiteral("off")
                      << QStringLiteral("-joliet") << QStringLiteral("on");
        Xorriso(arguments + QStringList{QStringLiteral("-indev"), image, QStringLiteral("-osirrox"),
                                        QStringLiteral("on"), QStringLiteral("-extract"),
                                        QStringLiteral("/"), out});
        return FilesUnder(out);
    }

    // Drops everything up to the first ": " of each message line, leaving the text the tests
    // compare.
    QStringList messageTexts() const {
        QStringList texts;
        for (const QString& line : controller.messages())
            texts.append(line.section(QStringLiteral(": "), 1));
        return texts;
    }

    // Members are initialised in declaration order: module is built from image, and controller
    // from module.DVDCD and list, after both exist.
    int sources = 0;
    ScriptedMessages dialogs;
    QString image = testenv::path(QStringLiteral("disc.iso"));
    TDM2 module{QStringList{image}};
    ExportFileList list{QStringLiteral("Files to copy")};
    BurnController controller{module.DVDCD, list};
};

TEST_F(BurnTest, BurnedFilesReadBackWithTheirNamesAndBytes) {
    const QString longTitle(120, u'L');
    const QList<ExportEntry> entries{track(QStringLiteral("Café Ölgård – 東京")), track(longTitle),
                                     track(QStringLiteral("Plain"), 3)};
    controller.DestinationFolder = QStringLiteral("Music");
    ASSERT_TRUE(burn(entries)) << controller.messages().join(u'\n').toStdString();
    EXPECT_TRUE(messageTexts().contains(QStringLiteral("Write done")))
        << controller.messages().join(u'\n').toStdString();
    // The 120 L's plus " - Band" make 127 characters. The first 94 are kept and ".flac" is
    // appended, giving 99.
    const QString cut = (longTitle + " - Band").left(94) + ".flac";
    const QMap<QString, QByteArray> expected{
        {QStringLiteral("Music/Café Ölgård – 東京 - Band.flac"),
         testenv::readFile(entries[0].Filename)},
        {QStringLiteral("Music/") + cut, testenv::readFile(entries[1].Filename)},
        {QStringLiteral("Music/Plain - Band.flac"), testenv::readFile(entries[2].Filename)}};
    // Both directory trees must show the same names, including the non-ASCII title, and the same
    // bytes.
    EXPECT_EQ(readBack(), expected);
    EXPECT_EQ(readBack(true), expected);
    EXPECT_TRUE(Xorriso({QStringLiteral("-indev"), image, QStringLiteral("-pvd_info")})
                    .contains(QStringLiteral("Volume Id    : QORplaylist")));
    EXPECT_TRUE(messageTexts().contains(QStringLiteral("Destination Folder: \"Music\"")));
    EXPECT_TRUE(messageTexts().contains(
        QStringLiteral("Disc will be finalized (No more writing possible)")));
    EXPECT_EQ(controller.progress().Value, controller.progress().Maximum);
}

TEST_F(BurnTest, SecondSessionKeepsTheFirstSessionsFiles) {
    // With Finalize off the disc stays open, so the second burn imports session 1 and appends a
    // second session that shows both files.
    controller.Finalize = false;
    const ExportEntry first = track(QStringLiteral("First"));
    ASSERT_TRUE(burn({first}));
    const ExportEntry second = track(QStringLiteral("Second"), 2);
    ASSERT_TRUE(burn({second}));
    const QStringList texts = messageTexts();
    const qsizetype imported = texts.indexOf(QStringLiteral("Imported session #1"));
    ASSERT_GE(imported, 0) << texts.join(u'\n').toStdString();
    EXPECT_GT(texts.lastIndexOf(QStringLiteral("More sessions can be added to the disc")),
              imported);
    EXPECT_EQ(texts.count(QStringLiteral("Write done")), 2);
    const QMap<QString, QByteArray> expected{
        {QStringLiteral("First - Band.flac"), testenv::readFile(first.Filename)},
        {QStringLiteral("Second - Band.flac"), testenv::readFile(second.Filename)}};
    EXPECT_EQ(readBack(), expected);
    EXPECT_EQ(module.DVDCD.SessionsOnDisc(), 2);
    EXPECT_EQ(controller.mediaInfo().Sessions, QStringLiteral("2"));
}

TEST_F(BurnTest, TestWriteLeavesTheImageUnchanged) {
    ASSERT_TRUE(burn({track(QStringLiteral("Kept"))}));
    // The image is taken after a real burn; a test write, with Finalize off, must leave it
    // byte-for-byte unchanged.
    const QByteArray before = testenv::readFile(image);
    controller.TestWrite = true;
    controller.Finalize = false;
    ASSERT_TRUE(burn({track(QStringLiteral("Not written"), 2)}));
    EXPECT_TRUE(messageTexts().contains(QStringLiteral("Writing Disc (Testing)")));
    EXPECT_EQ(testenv::readFile(image), before);
}

TEST_F(BurnTest, DuplicateNamesAreBothOnTheDisc) {
    const ExportEntry first = track(QStringLiteral("Same"));
    const ExportEntry second = track(QStringLiteral("Same"), 2);
    ASSERT_TRUE(burn({first, second}));
    const QMap<QString, QByteArray> files = readBack();
    // When names collide, the second file gets " (2)" before its extension.
    EXPECT_EQ(files.value(QStringLiteral("Same - Band.flac")), testenv::readFile(first.Filename));
    EXPECT_EQ(files.value(QStringLiteral("Same - Band (2).flac")),
              testenv::readFile(second.Filename));
}

TEST_F(BurnTest, MissingSourcesAreSkipped) {
    // The entry's path does not exist; it is skipped, and the burn goes on with the other file.
    ExportEntry missing{
        testenv::path(QStringLiteral("gone.flac")), QStringLiteral("Gone"), {}, {}, 1, {}};
    ASSERT_TRUE(burn({missing, track(QStringLiteral("Here"))}));
    EXPECT_EQ(readBack().keys(), QStringList{QStringLiteral("Here - Band.flac")});
}

TEST_F(BurnTest, WideNamesAreCutToFitAndLongerOnesRefused) {
    // The 120 wide characters are cut to 83 before ".flac". Called directly, the burner refuses 86
    // of them and accepts 85.
    const QString wide(120, QChar(0x6771));
    ASSERT_TRUE(burn({track(wide), track(QStringLiteral("Fine"))}));
    EXPECT_EQ(readBack().keys(), (QStringList{QStringLiteral("Fine - Band.flac"),
                                              QString(83, QChar(0x6771)) + ".flac"}));
    // What the burner is given beyond the 255 bytes of a name it refuses, unchanged.
    module.DVDCD.ClearAll();
    const QString source = track(QStringLiteral("Other")).Filename;
    EXPECT_FALSE(
        module.DVDCD.InsertFileWithName(QStringLiteral("\\"), source, QString(86, QChar(0x6771))));
    EXPECT_TRUE(
        module.DVDCD.InsertFileWithName(QStringLiteral("\\"), source, QString(85, QChar(0x6771))));
}

TEST_F(BurnTest, TooSmallMediumFailsWithTheBurnersErrorText) {
    const ExportEntry large = track(QStringLiteral("Large"), 30);
    // The image file may not grow beyond a few blocks: the write fails.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // The file size is limited to 64 KiB, far below the 30-second source, and the old limit is
    // restored right after the burn.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    burn({large});
    setrlimit(RLIMIT_FSIZE, &old);
    const QString log = controller.messages().join(u'\n');
    const QStringList texts = messageTexts();
    // Counts only an error line that carries some error text: not ending in "()" or in a bare
    // "Error: ".
    const bool reported = std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return (text.startsWith(QStringLiteral("Write done with error (")) ||
                text.startsWith(QStringLiteral("Write failed. Error: "))) &&
               !text.endsWith(QStringLiteral("()")) && !text.endsWith(QStringLiteral("Error: "));
    });
    EXPECT_TRUE(reported) << log.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Write done"))) << log.toStdString();
}

TEST_F(BurnTest, EraseEjectAndLoad) {
    // After erasing, the disc has zero sessions and is writable. Ejecting enables only Load, and
    // after Load the test waits up to 10 s for "Disc ready" before Burn and Eject are enabled
    // again.
    ASSERT_TRUE(burn({track(QStringLiteral("Gone soon"))}));
    ASSERT_TRUE(controller.buttons().Erase);
    QSignalSpy erased(&module.DVDCD, &platform::Burner::eraseDone);
    controller.btnEraseClick();
    ASSERT_TRUE(erased.wait(60000));
    EXPECT_TRUE(messageTexts().contains(QStringLiteral("Erase finished")));
    EXPECT_EQ(module.DVDCD.SessionsOnDisc(), 0);
    EXPECT_TRUE(module.DVDCD.Writable());

    controller.btnEjectClick();
    EXPECT_TRUE(controller.buttons().Load);
    EXPECT_FALSE(controller.buttons().Burn || controller.buttons().Eject);
    controller.btnLoadClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return messageTexts().contains(QStringLiteral("Disc ready")); }, 10000));
    EXPECT_TRUE(controller.buttons().Burn && controller.buttons().Eject);
}

TEST(BurnWindowTest, NoDrivesLeaveBurnEraseAndEjectDisabled) {
    ScriptedMessages dialogs;
    TDM2 module{QStringList{}};
    // The test is skipped where a real optical drive exists, since the empty image list would not
    // then mean there are no drives.
    if (module.DVDCD.GetDeviceCount() > 0) GTEST_SKIP() << "this computer has an optical drive";
    ExportFileList list{QStringLiteral("Files to copy")};
    BurnController controller{module.DVDCD, list};
    controller.FormShow(QChar(u'D'), {}, QStringLiteral("%1"));
    EXPECT_TRUE(controller.drives().isEmpty());
    EXPECT_EQ(controller.selectedDrive(), -1);
    EXPECT_TRUE(controller.driveLetter().isNull());
    EXPECT_FALSE(controller.buttons().Burn || controller.buttons().Erase ||
                 controller.buttons().Eject);
    EXPECT_TRUE(controller.buttons().Exit && controller.buttons().Rebuild);
}

TEST(BurnWindowTest, WriteSpeedAndBytesTexts) {
    // The expected values match 7056 = 40 × 176.4 for CD and 11080 = 8 × 1385 for DVD.
    EXPECT_EQ(WriteSpeedText(7056, platform::Burner::CdR), QStringLiteral("40 x"));
    EXPECT_EQ(WriteSpeedText(11080, platform::Burner::DvdR), QStringLiteral("8 x"));
    // A 4.7 GB DVD's 2,295,104 blocks.
    EXPECT_EQ(StrToInt64NoSeparators(BlockBytesText(2295104)), Q_INT64_C(4700372992));
}

}  // namespace
