// Saving through the tag library's MP4, ASF and RIFF classes, and the stream that lets a save
// see every failed write: values read back by our own reader, the cover rules, and failures
// that must leave the file as it was.

#include "audio/audio_file.h"
#include "audio/toolkit/checked_file_stream.h"
#include "tests/audio/tag_saving_support.h"

#include <fcntl.h>

using namespace savetest;

namespace {

using TagLibSaving = SavingTest;

// A pointer to a TAudioFile string member, paired with a value. This lets one table both set a
// field before saving and check it after reading back.
struct Property {
    QString TAudioFile::*member;
    const char* value;
};

// The values use accents, CJK text, a dash, a comma and a newline. A save that loses the encoding
// or breaks lines shows up as a mismatch.
const Property Values[] = {
    {&TAudioFile::TrackTitle, "Grüße – 新しい歌"},
    {&TAudioFile::TrackArtist, "Ærøskøbing"},
    {&TAudioFile::AlbumTitle, "Ünïcödé"},
    {&TAudioFile::AlbumArtist, "Vários"},
    {&TAudioFile::AlbumLabel, "Łabel"},
    {&TAudioFile::Genre, "Klassik"},
    {&TAudioFile::Released, "2010-07-04"},
    {&TAudioFile::Composer, "Dvořák"},
    {&TAudioFile::Lyricist, "Lyrikerin"},
    {&TAudioFile::Conductor, "Dirigent"},
    {&TAudioFile::Orchestra, "Wiener Ö"},
    {&TAudioFile::OriginalArtist, "Urheber"},
    {&TAudioFile::SubTitles, "Untertitel"},
    {&TAudioFile::DiscNo, "2/3"},
    {&TAudioFile::TrackNo, "5/9"},
    {&TAudioFile::BPM, "120"},
    {&TAudioFile::AlbumSort, "Album, Sort"},
    {&TAudioFile::ArtistSort, "Ensemble, Æ"},
    {&TAudioFile::TitleSort, "Grüße"},
    {&TAudioFile::AlbumArtistSort, "Various"},
    {&TAudioFile::ComposerSort, "Dvorak"},
    {&TAudioFile::Compilation, "1"},
    {&TAudioFile::Comment, "Kommentar – 注釈"},
    {&TAudioFile::Lyrics, "Zeile eins\nZeile zwei"},
};

// Each format starts from a fresh copy of its fixture. The tagged fixtures carry replay gain
// values that the save must not touch.
const char* const Formats[] = {"tagged-cbr.mp3", "plain-tone.tta",  "tagged-aac.m4a",
                               "plain-alac.m4a", "tagged-tone.wma", "tagged-tone.wav"};

TEST_F(TagLibSaving, EveryPropertyReadsBackAndTheGainsStay) {
    for (const char* format : Formats) {
        const QString path = write(format, readAll(fixture(format)));
        ASSERT_TRUE(save(path,
                         [](TAudioFile& a) {
                             // The assignment goes through the member pointer, so each Values
                             // entry sets its own field.
                             for (const Property& p : Values) a.*p.member = p.value;
                         }))
            << format << ": " << error.toStdString();
        ASSERT_TRUE(read(path)) << format;
        for (const Property& p : Values) EXPECT_EQ(reader.*p.member, p.value) << format;
        // Only the tagged fixtures other than the WAV are checked for gains. The plain ones and
        // the WAV are skipped.
        if (QString(format).startsWith("tagged-") && !QString(format).endsWith(".wav")) {
            EXPECT_EQ(reader.TrackGain, "-6.02 dB") << format;
            EXPECT_EQ(reader.AlbumPeak, "0.900000") << format;
        }
    }
}

// The three cases are: keep the image with nothing new, which leaves the fixture's cover; drop it
// with nothing new, which leaves no cover; and name a new file, which replaces the cover with that
// file.
TEST_F(TagLibSaving, CoverFollowsKeepImage) {
    const QByteArray newCover = pngPicture(700);
    const QString newCoverFile = write("new.png", newCover);
    const QByteArray fixtureCover = readAll(fixture("cover.jpg"));
    const struct {
        bool keepImage;
        QString imageFn;
        QByteArray expected;
    } cases[] = {
        {true, "", fixtureCover},
        {false, "", {}},
        {false, newCoverFile, newCover},
    };
    for (const char* format : {"tagged-aac.m4a", "tagged-tone.wma", "tagged-cbr.mp3",
                               "tagged-tone.flac", "tagged-tone.ogg", "tagged-tone.wv"}) {
        for (const auto& c : cases) {
            // Each case starts from a fresh copy, so the previous case's save cannot affect the
            // next.
            const QString path = write(format, readAll(fixture(format)));
            ASSERT_TRUE(save(path, [&](TAudioFile& a) {
                a.KeepImage = c.keepImage;
                a.ImageFn = c.imageFn;
            })) << error.toStdString();
            ASSERT_TRUE(read(path));
            // An empty ImageFn means the file has no cover. It is compared as an empty array.
            const QByteArray cover =
                reader.ImageFn.isEmpty() ? QByteArray() : readAll(reader.ImageFn);
            EXPECT_EQ(cover, c.expected) << format << " keep " << c.keepImage;
        }
    }
}

// Reading a file extracts its cover to the same place for every file; a tag copied from one
// file to another must take the first file's cover, not the one the save finds in the second.
TEST_F(TagLibSaving, CopyingATagToAnotherFileTakesItsCover) {
    // The bytes start as a JPEG does and give the target a cover different from the fixture's.
    const QString otherCover = write("other.jpg", "\xFF\xD8\xFF" + QByteArray(900, 'o'));
    for (const char* format : {"tagged-aac.m4a", "tagged-tone.wma", "tagged-cbr.mp3",
                               "tagged-tone.flac", "tagged-tone.ogg", "tagged-tone.wv"}) {
        const QString target = write(QString("target-") + format, readAll(fixture(format)));
        // After this save, the target's own cover differs from the one the copied tag brings.
        ASSERT_TRUE(save(target, [&](TAudioFile& a) { a.ImageFn = otherCover; }));
        TAudioFile audio = readerFor(testenv::path("tmp"));
        // Reading the fixture extracts its cover into the shared temporary folder. The save to the
        // target must use that cover, not re-extract the target's.
        ASSERT_TRUE(audio.ReadFromFile(fixture(format)));
        audio.TrackTitle = "Kopie";
        ASSERT_TRUE(audio.SaveTag(target)) << audio.ErrorMsg.toStdString();
        ASSERT_TRUE(read(target));
        EXPECT_EQ(reader.TrackTitle, "Kopie");
        EXPECT_TRUE(readAll(reader.ImageFn) == readAll(fixture("cover.jpg"))) << format;
    }
}

// After removal, the title, album and cover are all empty, and the save leaves no temporary files
// beside the file.
TEST_F(TagLibSaving, RemovalEmptiesTheTag) {
    for (const char* format : {"tagged-aac.m4a", "tagged-tone.wma", "tagged-tone.wav"}) {
        const QString path = write(format, readAll(fixture(format)));
        TAudioFile audio = readerFor(testenv::path("tmp"));
        ASSERT_TRUE(audio.RemoveTag(path)) << format << ": " << audio.ErrorMsg.toStdString();
        ASSERT_TRUE(read(path)) << format;
        EXPECT_EQ(reader.TrackTitle, "") << format;
        EXPECT_EQ(reader.AlbumTitle, "") << format;
        EXPECT_EQ(reader.ImageFn, "") << format;
        EXPECT_EQ(strayFiles(path), QStringList());
    }
}

// The tag library's own stream drops write errors; a save that grows the file past the limit
// must still fail and leave the file as it was.
TEST_F(TagLibSaving, FullDiskLeavesTheFileAsItWas) {
    // Each save adds a 300000-byte picture and 300000 characters of lyrics. That growth is far
    // beyond the 1000-byte margin the limit below allows.
    const QString cover = write("big.png", pngPicture(300000));
    QStringList paths;
    for (const char* format : {"tagged-aac.m4a", "tagged-tone.wma", "tagged-tone.wav"})
        paths << write(format, readAll(fixture(format)));
    qint64 largest = 0;
    for (const QString& path : paths) largest = std::max(largest, QFileInfo(path).size());
    for (const QString& path : paths) {
        const QByteArray before = readAll(path);
        // The limit lets the largest copy be rewritten at its present size but stops growth. A
        // save that succeeds anyway returns "saved", so it fails the message check.
        const QString message = failtest::runLimited({.maxFileSize = largest + 1000}, [&] {
            const bool saved = save(path, [&](TAudioFile& a) {
                a.ImageFn = cover;
                a.Lyrics = QString(300000, 'x');
            });
            return saved ? "saved" : error;
        });
        EXPECT_EQ(message, "Writing file - File too large") << path.toStdString();
        EXPECT_EQ(readAll(path), before) << path.toStdString();
        EXPECT_EQ(strayFiles(path), QStringList());
    }
}

TEST_F(TagLibSaving, ReadOnlyFileChangesNothing) {
    const QString path = write("song.m4a", readAll(fixture("tagged-aac.m4a")));
    // The file is handed to the unprivileged user and made read-only. The save then runs as that
    // user, so the mode bits decide the outcome.
    giveEverythingToNobody();
    failtest::setMode(path, 0444);
    const QByteArray before = readAll(path);
    const QString message = failtest::runLimited({.asNobody = true}, [&] {
        return save(path, [](TAudioFile& a) { a.TrackTitle = "Neu"; }) ? "saved" : error;
    });
    EXPECT_EQ(message, "Writing file - File is read-only");
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(strayFiles(path), QStringList());
}

// Inserting and removing blocks through the stream gives what the same edits give in memory,
// also when the moved part spans several of the stream's chunks.
TEST(CheckedFileStream, InsertAndRemoveMoveTheRestOfTheFile) {
    // 2.5 million patterned bytes serve as both the file and an in-memory model. Every stream edit
    // below is repeated on the model.
    QByteArray model;
    for (int i = 0; i < 2'500'000; ++i) model += char(i * 31 + i / 251);
    const QString path = testenv::writeFile("stream.bin", model);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    CheckedFileStream stream(fd, path);
    auto bytes = [](int n, char c) { return TagLib::ByteVector(uint(n), c); };
    // Insert replaces the given count of bytes at the start with the data. A count of 0 is a pure
    // insertion, matched by QByteArray::insert.
    stream.insert(bytes(10, 'a'), 5, 0);
    model.insert(5, QByteArray(10, 'a'));
    stream.insert(bytes(100, 'b'), 20, 3);
    model.replace(20, 3, QByteArray(100, 'b'));
    // Replacing 1,200,000 bytes with 2 shrinks the file by 1,199,998. The whole tail must move
    // across many chunks.
    stream.insert(bytes(2, 'c'), 1000, 1'200'000);
    model.replace(1000, 1'200'000, QByteArray(2, 'c'));
    stream.removeBlock(7, 13);
    model.remove(7, 13);
    // The last four bytes are overwritten in place, so the length does not change.
    stream.seek(-4, TagLib::IOStream::End);
    stream.writeBlock(bytes(4, 'd'));
    model.replace(model.size() - 4, 4, QByteArray(4, 'd'));
    // An error of 0 means no write inside the stream failed.
    EXPECT_EQ(stream.error(), 0);
    EXPECT_EQ(stream.length(), model.size());
    ::close(fd);
    EXPECT_TRUE(readAll(path) == model);
}

}  // namespace
