/*
 * Checks the naming helpers behind export targets and the ExportFileList that builds rows from
 * entries. A mask is filled from a row and its position. Names are cut to fit a disc or file
 * system, an extension is taken from a path, and repeated names are numbered. The list keeps its
 * size and seconds totals through deletes and rebuilds. It reports misuse through messages that
 * ScriptedMessages records.
 */
#include "export/file_list.h"

#include "data/file_utils.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Only the three fields that masks read are set; the others keep their defaults.
ExportRow Row(const QString& title, const QString& artist, const QString& album = {}) {
    ExportRow row;
    row.Title = title;
    row.Artist = artist;
    row.Album = album;
    return row;
}

struct MaskCase {
    QString mask;
    ExportRow row;
    int position;
    QString expected;
};

TEST(MaskTest, MakesTargetNames) {
    const QList<MaskCase> cases{
        {QStringLiteral("%1 - %2"), Row(QStringLiteral("Song"), QStringLiteral("Band")), 1,
         QStringLiteral("Song - Band")},
        {QStringLiteral("%4 %1"), Row(QStringLiteral("X"), {}), 9, QStringLiteral("09 X")},
        {QStringLiteral("%4 %1"), Row(QStringLiteral("X"), {}), 10, QStringLiteral("10 X")},
        {QStringLiteral("%4 %1"), Row(QStringLiteral("X"), {}), 100, QStringLiteral("100 X")},
        {QStringLiteral("%1"), Row(QStringLiteral("AC/DC: Live?"), {}), 1,
         QStringLiteral("ACDC Live")},
        // Each step works on the result of the one before: a title holding "%2" gets the
        // artist, an artist holding "%4" the position.
        {QStringLiteral("%1"), Row(QStringLiteral("A%2"), QStringLiteral("B%4")), 3,
         QStringLiteral("AB03")},
        {QStringLiteral("%3 [%4] \\*\"<>|"), Row({}, {}, QStringLiteral("Album")), 2,
         QStringLiteral("Album [02] ")},
    };
    // Streaming the mask names the failing case.
    for (const MaskCase& c : cases)
        EXPECT_EQ(MakeTargetName(c.mask, c.row, c.position), c.expected) << c.mask.toStdString();
}

TEST(MaskTest, NamesOnDiscStayBelowOneHundredCharacters) {
    const QString long120(120, u'n');
    // 94 characters plus ".flac" make 99, so 120 characters are cut to 94 and 95 characters lose
    // one, while 94 already fits and passes unchanged.
    EXPECT_EQ(DiscFileName(long120, QStringLiteral(".flac")), QString(94, u'n') + ".flac");
    EXPECT_EQ(DiscFileName(QString(95, u'n'), QStringLiteral(".flac")).size(), 99);
    EXPECT_EQ(DiscFileName(QString(94, u'n'), QStringLiteral(".flac")),
              QString(94, u'n') + ".flac");
    EXPECT_EQ(DiscFileName(QStringLiteral("short"), {}), QStringLiteral("short"));
    // Three bytes a character: 83 of them and ".flac" fill the 255 bytes of a name.
    const QString wide = DiscFileName(QString(120, QChar(0x6771)), QStringLiteral(".flac"));
    EXPECT_EQ(wide, QString(83, QChar(0x6771)) + ".flac");
}

TEST(MaskTest, ExtensionIsTheTextFromTheLastDot) {
    // The dot in the folder "x.y" is not used, and a last part without a dot gives an empty
    // extension.
    EXPECT_EQ(FileExtension(QStringLiteral("/music/x.y/a.b.flac")), QStringLiteral(".flac"));
    EXPECT_EQ(FileExtension(QStringLiteral("/music/x.y/noext")), QString());
}

TEST(MaskTest, DuplicateNamesGetNumbersWithoutTakingAnotherRowsName) {
    const QStringList names{QStringLiteral("a.flac"), QStringLiteral("A.flac"),
                            QStringLiteral("a.flac"), QStringLiteral("a (2).flac"),
                            QStringLiteral("b")};
    // Matching ignores case: "A.flac" clashes with "a.flac", skips "(2)" because a later row
    // already holds "a (2).flac", and gets "(3)". The third row moves on to "(4)", while the first
    // use of each name keeps it unchanged.
    EXPECT_EQ(UniqueFileNames(names),
              (QStringList{QStringLiteral("a.flac"), QStringLiteral("A (3).flac"),
                           QStringLiteral("a (4).flac"), QStringLiteral("a (2).flac"),
                           QStringLiteral("b")}));
}

class FileListTest : public ::testing::Test {
protected:
    // File i holds i*100 bytes and claims i*60 seconds, so five entries total 1500 bytes and 900
    // seconds.
    QList<ExportEntry> entries(int count) {
        QList<ExportEntry> made;
        for (int i = 1; i <= count; ++i) {
            const QString file =
                testenv::writeFile(QStringLiteral("src/%1.flac").arg(i), QByteArray(i * 100, 'x'));
            made.append({file, QStringLiteral("T%1").arg(i), QStringLiteral("A"),
                         QStringLiteral("B"), i * 60, SecondsToTimeText(i * 60)});
        }
        return made;
    }
    QStringList names() const {
        QStringList result;
        for (const ExportRow& row : list.rows()) result.append(row.TargetName);
        return result;
    }

    ExportFileList list{QStringLiteral("Files to copy")};
    ScriptedMessages messages;
};

TEST_F(FileListTest, DeletedRowsKeepTheirNamesUntilRebuilt) {
    // "%4" alone names each row by its two-digit position.
    list.BuildList(entries(5), QStringLiteral("%4"));
    EXPECT_EQ(list.TotalSize(), 1500);
    EXPECT_EQ(list.TotalSeconds(), 900);
    // Indices are zero-based and may come unordered, so rows 1 and 2 (T2 and T3) go. That leaves
    // 100+400+500 = 1000 bytes and 60+240+300 = 600 seconds.
    ASSERT_TRUE(list.DeleteRows({2, 1}));
    EXPECT_EQ(names(), (QStringList{"01", "04", "05"}));
    EXPECT_EQ(list.FileCount(), 3);
    EXPECT_EQ(list.TotalSize(), 1000);
    EXPECT_EQ(list.TotalSeconds(), 600);
    // Rebuilding numbers the positions anew, so T4 becomes "02".
    list.RebuildList(QStringLiteral("%4 %1"));
    EXPECT_EQ(names(), (QStringList{"01 T1", "02 T4", "03 T5"}));
    EXPECT_EQ(list.FileCount(), 3);
    // A successful delete shows no message.
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(FileListTest, DeletingWithoutRowsOrSelectionExplains) {
    list.BuildList({}, QStringLiteral("%1"));
    // Deleting from an empty list returns false with an explanation, as does an empty selection on
    // a filled list; neither changes the rows.
    EXPECT_FALSE(list.DeleteRows({0}));
    list.BuildList(entries(2), QStringLiteral("%1"));
    EXPECT_FALSE(list.DeleteRows({}));
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown[0].body.contains(QStringLiteral("Playlist is empty")));
    EXPECT_TRUE(messages.shown[1].body.contains(QStringLiteral("No track(s) has been selected")));
    EXPECT_EQ(list.FileCount(), 2);
}

TEST_F(FileListTest, MissingFileHasSizeZero) {
    // A missing source still gives a row, which is counted but adds nothing to the size.
    list.BuildList(
        {{testenv::path(QStringLiteral("gone.flac")), QStringLiteral("T"), {}, {}, 5, {}}},
        QStringLiteral("%1"));
    EXPECT_EQ(list.rows().at(0).Size, 0);
    EXPECT_EQ(list.FileCount(), 1);
}

TEST_F(FileListTest, TotalsAboveFourGibibytesDoNotWrap) {
    QList<ExportEntry> big;
    for (int i = 0; i < 3; ++i) {
        // Sparse files: 2 GiB each without using the space.
        const QString file = testenv::path(QStringLiteral("big%1.wav").arg(i));
        QFile out(file);
        // resize makes a sparse 2 GiB file, so three of them total 6 GiB, more than 32 bits can
        // hold.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.resize(qint64(2) << 30));
        big.append({file, QStringLiteral("Big"), {}, {}, 1, {}});
    }
    list.BuildList(big, QStringLiteral("%1"));
    EXPECT_EQ(list.TotalSize(), qint64(6) << 30);
    // The formatted total, read back without its separators, must give the same 64-bit count.
    EXPECT_EQ(StrToInt64NoSeparators(FormatByteCount(list.TotalSize())), qint64(6) << 30);
}

}  // namespace
