/*
 * Runs CopyController over rows that ExportFileList builds from real audio files, and checks what
 * lands in a target folder. The fixture's copy helper builds the list with a fixed mask, starts
 * the controller with the rows and the current target, and waits for the finished signal. That
 * signal's CopyResult carries the copied and not-copied counts, a cancelled flag and failure
 * texts. The cases cover overwriting, long and repeated names, missing sources, cancelling from
 * the copying thread, a size-limited target and a missing folder. One case calls CopyFileSafely
 * directly instead.
 */
#include "export/copy_controller.h"

#include "tests/support/audio_capture.h"
#include "tests/support/test_environment.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QSignalSpy>

namespace {

class CopyTest : public ::testing::Test {
protected:
    // Every test writes into this folder, and a failed assertion here stops the test before any
    // copy runs.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(target)); }

    // A real FLAC file of the given length, with the given details in the list.
    ExportEntry track(const QString& title, const QString& artist, int seconds = 1) {
        // The sources counter keeps two tracks with equal details from sharing a source file; the
        // length also goes into the path, so the first one-second call makes "src/0-1.flac".
        const QString file =
            audiotest::makeAudio(QStringLiteral("src/%1-%2.flac").arg(sources++).arg(seconds),
                                 QStringLiteral("sine=frequency=440:duration=%1").arg(seconds));
        // The stated length also becomes the entry's seconds, and the fourth and sixth fields stay
        // empty.
        return {file, title, artist, {}, seconds, {}};
    }

    CopyResult copy(const QList<ExportEntry>& entries) {
        // The mask "%1 - %2" turns title "Song" and artist "Band" into "Song - Band", and the
        // expectations below show the source's ".flac" added after it.
        list.BuildList(entries, QStringLiteral("%1 - %2"));
        QSignalSpy finished(&controller, &CopyController::finished);
        // The jobs take the target as it is at this call, so a test may change target before
        // calling copy.
        EXPECT_TRUE(controller.start(CopyJobs(list.rows(), target)));
        // The spy runs the event loop while it waits, so the finished signal can arrive from the
        // copying thread; a minute leaves room for the 20- and 30-second files of the later cases.
        EXPECT_TRUE(finished.wait(60000));
        // If finished never came, a default CopyResult is returned so the count checks fail
        // instead of reading from an empty spy.
        return finished.isEmpty() ? CopyResult{} : finished.first().first().value<CopyResult>();
    }

    // The names in the target folder, hidden ones (a temporary file) included.
    QStringList targetFiles() const {
        // Sorting by name makes the comparisons independent of directory order, and listing hidden
        // files shows any temporary file left behind.
        return QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    int sources = 0;
    QString target = testenv::path(QStringLiteral("target"));
    ExportFileList list{QStringLiteral("Files to copy")};
    CopyController controller;
};

TEST_F(CopyTest, CopiesByteIdenticalUnderNewNamesOverwritingTargets) {
    const ExportEntry song = track(QStringLiteral("Song"), QStringLiteral("Band"));
    // The slash, colon and question mark are dropped, giving "ACDC Live - X.flac".
    const ExportEntry other = track(QStringLiteral("AC/DC: Live?"), QStringLiteral("X"), 2);
    // The byte comparison below shows that this older file was replaced by the copy of song.
    testenv::writeFile(QStringLiteral("target/Song - Band.flac"), "an older file");
    const CopyResult result = copy({song, other});
    EXPECT_EQ(result.Copied, 2);
    EXPECT_EQ(result.NotCopied, 0);
    EXPECT_EQ(targetFiles(), (QStringList{"ACDC Live - X.flac", "Song - Band.flac"}));
    EXPECT_EQ(testenv::readFile(target + "/Song - Band.flac"), testenv::readFile(song.Filename));
    EXPECT_EQ(testenv::readFile(target + "/ACDC Live - X.flac"), testenv::readFile(other.Filename));
}

TEST_F(CopyTest, NameNearTheFileSystemsLimitIsCopied) {
    // 245 characters plus " - B" and ".flac" make a 254-byte name, one below the usual 255-byte
    // limit for a name.
    const QString title(245, u'x');
    const CopyResult result = copy({track(title, QStringLiteral("B"))});
    EXPECT_EQ(result.Copied, 1);
    EXPECT_EQ(targetFiles(), QStringList{title + " - B.flac"});
}

TEST_F(CopyTest, MissingSourceCountsAsNotCopied) {
    // No file is made at this path, so the row is in the list but its source cannot be read.
    ExportEntry missing{testenv::path(QStringLiteral("src/gone.flac")),
                        QStringLiteral("Gone"),
                        QStringLiteral("Band"),
                        {},
                        1,
                        {}};
    const CopyResult result =
        copy({track(QStringLiteral("Here"), QStringLiteral("Band")), missing});
    EXPECT_EQ(result.Copied, 1);
    EXPECT_EQ(result.NotCopied, 1);
    EXPECT_EQ(targetFiles(), QStringList{"Here - Band.flac"});
}

TEST_F(CopyTest, RowsWithTheSameNameAreBothKept) {
    const ExportEntry first = track(QStringLiteral("Same"), QStringLiteral("Band"), 1);
    // The different length gives the second source other bytes, so the comparisons show which row
    // kept the plain name.
    const ExportEntry second = track(QStringLiteral("Same"), QStringLiteral("Band"), 2);
    const CopyResult result = copy({first, second});
    EXPECT_EQ(result.Copied, 2);
    EXPECT_EQ(targetFiles(), (QStringList{"Same - Band (2).flac", "Same - Band.flac"}));
    EXPECT_EQ(testenv::readFile(target + "/Same - Band.flac"), testenv::readFile(first.Filename));
    EXPECT_EQ(testenv::readFile(target + "/Same - Band (2).flac"),
              testenv::readFile(second.Filename));
}

TEST_F(CopyTest, CancelledCopyLeavesOnlyWholeFiles) {
    QList<ExportEntry> entries;
    for (int i = 0; i < 5; ++i)
        entries.append(track(QStringLiteral("T%1").arg(i), QStringLiteral("A"), 20));
    // Cancel as the third file begins, on the copying thread itself.
    QObject::connect(
        &controller, &CopyController::progress, &controller,
        [this](int file) {
            // The direct connection runs this on the copying thread when progress reports file 3.
            // Files are counted from 1, so T0 and T1 are done and the last three count as not
            // copied.
            if (file == 3) controller.cancel();
        },
        Qt::DirectConnection);
    const CopyResult result = copy(entries);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.Copied, 2);
    EXPECT_EQ(result.NotCopied, 3);
    EXPECT_EQ(targetFiles(), (QStringList{"T0 - A.flac", "T1 - A.flac"}));
    EXPECT_EQ(testenv::readFile(target + "/T1 - A.flac"), testenv::readFile(entries[1].Filename));
}

TEST_F(CopyTest, CancelInTheMiddleOfAFileLeavesTheOldTarget) {
    const ExportEntry song = track(QStringLiteral("Song"), QStringLiteral("Band"), 5);
    const QString existing = testenv::writeFile(QStringLiteral("target/Song.flac"), "older");
    // The flag is set before the call, so CopyFileSafely stops at once; the older bytes must
    // survive, and no hidden temporary file may remain beside them.
    const std::atomic_bool cancelled{true};
    EXPECT_EQ(CopyFileSafely(song.Filename, existing, cancelled), QStringLiteral("Cancelled"));
    EXPECT_EQ(testenv::readFile(existing), QByteArray("older"));
    EXPECT_EQ(targetFiles(), QStringList{"Song.flac"});
}

TEST_F(CopyTest, FullTargetCountsFailuresAndLeavesNoPartialFile) {
    const ExportEntry small = track(QStringLiteral("Small"), QStringLiteral("A"), 1);
    const ExportEntry large = track(QStringLiteral("Large"), QStringLiteral("A"), 30);
    const ExportEntry small2 = track(QStringLiteral("Small2"), QStringLiteral("A"), 1);
    // Three small files' worth of bytes: each one-second source fits, and the 30-second one must
    // not, which the next line checks.
    const qint64 limit = QFileInfo(small.Filename).size() * 3;
    ASSERT_GT(QFileInfo(large.Filename).size(), limit);
    // The target holds no file larger than limit: writing beyond it fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = rlim_t(limit);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const CopyResult result = copy({small, large, small2});
    // The old limit is restored before the checks, so later writes in this process are not cut
    // short.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result.Copied, 2);
    EXPECT_EQ(result.NotCopied, 1);
    ASSERT_EQ(result.Failures.size(), 1);
    // The failure text begins with the source path of the file that could not be written.
    EXPECT_TRUE(result.Failures.first().startsWith(large.Filename));
    // Small2 is still copied after the failure, and nothing of large remains, not even a hidden
    // file.
    EXPECT_EQ(targetFiles(), (QStringList{"Small - A.flac", "Small2 - A.flac"}));
}

TEST_F(CopyTest, MissingTargetFolderCountsEveryFile) {
    // SetUp made only the original target, so this folder does not exist when the copy starts.
    target = testenv::path(QStringLiteral("no/such/folder"));
    const CopyResult result = copy({track(QStringLiteral("A"), QStringLiteral("B"))});
    EXPECT_EQ(result.Copied, 0);
    EXPECT_EQ(result.NotCopied, 1);
}

}  // namespace
