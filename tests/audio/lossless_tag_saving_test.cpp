// Saving and removing the tags that our own code writes byte by byte: APEv2 (Monkey's Audio,
// Musepack, AAC, WavPack), FLAC metadata blocks and the Ogg Vorbis comment header. What mutagen,
// the decoders and the format checkers make of the saved files is checked by
// check_lossless_tag_saving.py; these tests look at the bytes and at the failures.

#include "tests/audio/audio_test_support.h"
#include "tests/audio/failure_injection.h"

#include <sys/stat.h>

using namespace audiotest;
using namespace failtest;

namespace {

// Copies a fixture into the test folder under its own name or under `as`.
QString copyFixture(const QString& name, const QString& as = {}) {
    return write(as.isEmpty() ? name : as, readAll(fixture(name)));
}

// The inode number tells an in-place update from a replacement by a new file; if stat fails, the
// zeroed struct gives 0.
ino_t inodeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_ino;
}

// A fixed 128-byte ID3v1 tag ("TAG", a title padded to 30 bytes, zeros), so tests can find it with
// endsWith and count.
QByteArray id3v1Tag() {
    QByteArray tag = "TAG" + QByteArray("v1 title").leftJustified(30, '\0');
    return tag.leftJustified(128, '\0');
}

class LosslessSaveTest : public AudioTest {
protected:
    // The saver shares the reader's TmpDir, so temporary files land where the stray-file checks
    // look.
    void SetUp() override {
        AudioTest::SetUp();
        audio.TmpDir = reader.TmpDir;
    }
    // Reads the file, sets the title, saves.
    bool saveTitle(const QString& path, const QString& title) {
        // A failed read returns false before any save, with the cause in ErrorMsg.
        if (!audio.ReadFromFile(path)) return false;
        audio.TrackTitle = title;
        return audio.SaveTag(path);
    }
    // A separate object for saving, so the read-back through reader starts fresh.
    TAudioFile audio;
};

// A FLAC file with an APPLICATION block, a comment block holding TITLE and, with padBody of 0
// or more, a padding block of that many bytes.
QByteArray flacWithRoom(const QByteArray& title, int padBody) {
    // Type 2 is APPLICATION with a 10-byte body (14 bytes with its header), type 4 is
    // VORBIS_COMMENT and type 1 is PADDING. A padBody of -1 adds no padding block.
    QList<std::pair<int, QByteArray>> blocks = {{2, "qort" + QByteArray(6, 'a')},
                                                {4, vorbisComments({"TITLE=" + title})}};
    if (padBody >= 0) blocks.append({1, QByteArray(padBody, '\0')});
    return flacFile(44100, blocks);
}

// The size of the padding block the analysis found, 0 without one.
int64_t paddingOf(const QString& path, const FileInfo& info) {
    // PadStartPos 0 means no padding block, since offset 0 holds the "fLaC" marker.
    if (info.PadStartPos == 0) return 0;
    const QByteArray header = readAll(path).mid(info.PadStartPos, 4);
    // 0x81 is the last-block flag 0x80 together with type 1, padding.
    EXPECT_EQ(uint8_t(header[0]), 0x81) << "padding is the last block";
    // The 24-bit body length plus the 4-byte block header, so a body of 1996 gives 2000.
    return ((uint8_t(header[1]) << 16) | (uint8_t(header[2]) << 8) | uint8_t(header[3])) + 4;
}

}  // namespace

// Room 0 or 4 to 2000 is updated in place, and the padding takes all the room. Room of 1 to 3 is
// too small for a padding header, and more than 2000 or a negative room forces a rewrite with 2000
// bytes of padding. For example, padBody 95 is 99 bytes, minus 5 more title bytes, giving 94 in
// place.
TEST_F(LosslessSaveTest, FlacUpdatesInPlaceOnlyWhenTheRoomAllows) {
    // room = spare bytes of the old metadata area after the new blocks.
    const struct {
        QByteArray oldTitle, newTitle;
        int padBody;
        int64_t room;
        bool inPlace;
    } cases[] = {
        {"abc", "abc", -1, 0, true},       {"abcd", "abc", -1, 1, false},
        {"abcdef", "abc", -1, 3, false},   {"abc", "abc", 0, 4, true},
        {"abc", "abc", 1996, 2000, true},  {"abc", "abc", 1997, 2001, false},
        {"abc", "abcdefgh", 2, 1, false},  {"abc", "abcdefgh", -1, -5, false},
        {"abc", "abcdefgh", 95, 94, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldTitle.toStdString() + " -> " + c.newTitle.toStdString() + " pad " +
                     std::to_string(c.padBody));
        const QString path = write("room.flac", flacWithRoom(c.oldTitle, c.padBody));
        const int64_t oldSize = QFileInfo(path).size();
        const ino_t oldInode = inodeOf(path);
        ASSERT_TRUE(saveTitle(path, c.newTitle)) << audio.ErrorMsg.toStdString();

        ASSERT_TRUE(read(path)) << reader.ErrorMsg.toStdString();
        EXPECT_EQ(reader.TrackTitle, c.newTitle);
        EXPECT_EQ(reader.Info.AppLength, 14) << "the APPLICATION block is kept";
        EXPECT_EQ(inodeOf(path) == oldInode, c.inPlace);
        // A rewrite always ends with a 2000-byte padding block, header included.
        const int64_t padding = c.inPlace ? c.room : 2000;
        EXPECT_EQ(paddingOf(path, reader.Info), padding);
        // In place the size stays the same; a rewrite with room -5 grows the file by 5 + 2000.
        EXPECT_EQ(QFileInfo(path).size(), oldSize - c.room + padding);
    }
}

TEST_F(LosslessSaveTest, FlacStreamInfoThatWasTheLastBlockIsFollowedByTheNewBlocks) {
    const QString path = write("bare.flac", flacFile(44100, {}));
    ASSERT_TRUE(saveTitle(path, "Ünïcödé"));
    // Byte 4 is the first block header after "fLaC". A value of 0 is type STREAMINFO with the
    // last-block flag cleared, because the new comment and padding blocks now follow it.
    EXPECT_EQ(uint8_t(readAll(path)[4]), 0) << "STREAMINFO no longer carries the last-block flag";
    ASSERT_TRUE(read(path));
    EXPECT_EQ(reader.TrackTitle, "Ünïcödé");
    EXPECT_EQ(paddingOf(path, reader.Info), 2000);
}

// Across five formats, KeepImage keeps the cover and otherwise drops it. The reader's ImageSize
// string serves as the cover's fingerprint and is empty without a cover.
TEST_F(LosslessSaveTest, KeepImageKeepsTheCoverAndOtherwiseItGoes) {
    for (const char* name : {"tagged-tone.flac", "tagged-tone.ogg", "tagged-tone.wv",
                             "tagged-tone.ape", "tagged-tone.aac"}) {
        SCOPED_TRACE(name);
        const QString path = copyFixture(name);
        ASSERT_TRUE(read(path));
        const QString coverBytes = reader.ImageSize;
        ASSERT_FALSE(coverBytes.isEmpty());
        for (const bool keep : {true, false}) {
            // A fresh saver that never read the file, so only TrackTitle and the flags set here go
            // into the save.
            TAudioFile saver;
            saver.TmpDir = reader.TmpDir;
            saver.ReadCover = false;  // the save reads the cover it is to keep all the same
            saver.KeepImage = keep;
            saver.TrackTitle = "New";
            ASSERT_TRUE(saver.SaveTag(path)) << saver.ErrorMsg.toStdString();
            ASSERT_TRUE(read(path));
            EXPECT_EQ(reader.TrackTitle, "New");
            EXPECT_EQ(reader.ImageSize, keep ? coverBytes : QString());
        }
    }
}

// Covers a field the code does not know, MOOD: on FLAC through removal and on APE through a save.
// It must read back in NsTaglist as "MOOD = Calm" only when PreserveTags is set.
TEST_F(LosslessSaveTest, FieldsOutsideTheKnownSetStayOnlyWithPreserveTags) {
    const struct {
        const char* name;
        bool removal;
    } cases[] = {{"tagged-tone.flac", true}, {"unknown.ape", false}};
    for (const auto& c : cases) {
        for (const bool preserve : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (preserve ? " preserving" : ""));
            const QString path =
                c.removal ? copyFixture(c.name)
                          : write(c.name, readAll(fixture("plain-tone.ape")) +
                                              apeTag({{"Title", "t"}, {"MOOD", "Calm"}}));
            ASSERT_TRUE(audio.ReadFromFile(path));
            audio.PreserveTags = preserve;
            ASSERT_TRUE(c.removal ? audio.RemoveTag(path) : audio.SaveTag(path))
                << audio.ErrorMsg.toStdString();
            ASSERT_TRUE(read(path));
            EXPECT_EQ(reader.NsTaglist, preserve ? "MOOD = Calm" : "");
        }
    }
}

// The WavPack stream without the small tag its encoder adds.
QByteArray wavPackAudio() {
    // Takes everything before the first "APETAGEX", the preamble of an APE header or footer;
    // without one, left(-1) returns the whole file.
    const QByteArray plain = readAll(fixture("plain-tone.wv"));
    return plain.left(plain.indexOf("APETAGEX"));
}

// Removal takes the APE tag and the ID3v1 tag behind it. When the WavPack file has only an ID3v1
// tag, removal leaves the file byte for byte as it was.
TEST_F(LosslessSaveTest, WavPackRemovalTakesApeAndId3v1AndLeavesAnId3v1TagAlone) {
    const QByteArray plain = wavPackAudio();
    const QString both = write("both.wv", readAll(fixture("tagged-tone.wv")) + id3v1Tag());
    ASSERT_TRUE(audio.RemoveTag(both)) << audio.ErrorMsg.toStdString();
    EXPECT_EQ(readAll(both), plain);

    const QString onlyId3v1 = write("v1.wv", plain + id3v1Tag());
    ASSERT_TRUE(audio.RemoveTag(onlyId3v1));
    EXPECT_EQ(readAll(onlyId3v1), plain + id3v1Tag());
}

// Two saves in a row: the APE tag goes before the ID3v1 tag, and the second save replaces the
// first. Two "APETAGEX" markers (header and footer) mean a single APE tag.
TEST_F(LosslessSaveTest, ApeTagGoesInFrontOfAnId3v1TagAndReplacesTheOldOne) {
    const QByteArray plain = wavPackAudio();
    const QString path = write("v1.wv", plain + id3v1Tag());
    ASSERT_TRUE(saveTitle(path, "First")) << audio.ErrorMsg.toStdString();
    ASSERT_TRUE(saveTitle(path, "Ärger")) << audio.ErrorMsg.toStdString();
    const QByteArray saved = readAll(path);
    EXPECT_TRUE(saved.startsWith(plain));
    EXPECT_TRUE(saved.endsWith(id3v1Tag()));
    EXPECT_EQ(saved.count("APETAGEX"), 2) << "one header and one footer";
    EXPECT_EQ(saved.count(id3v1Tag()), 1);
    ASSERT_TRUE(read(path));
    EXPECT_EQ(reader.TrackTitle, "Ärger");
    EXPECT_TRUE(reader.ID3v1exist);
}

TEST_F(LosslessSaveTest, OggCommentHeaderOverTheLimitIsRefusedAndOneBelowSpansPages) {
    const QString path = copyFixture("plain-tone.ogg");
    const QByteArray before = readAll(path);
    ASSERT_TRUE(audio.ReadFromFile(path));
    // 70000 characters push the comment header past the limit named in the error, so the save is
    // refused. The file must stay unchanged, with no temporary file left beside it.
    audio.Lyrics = QString(70000, 'l');
    EXPECT_FALSE(audio.SaveTag(path));
    EXPECT_EQ(audio.ErrorMsg, "Building tag - Tagsize > 65307");
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(entries(QFileInfo(path).path()), QStringList{"plain-tone.ogg"});

    // More than the 255 lacing values of one page: the header takes two pages, and every
    // later page moves up by one.
    audio.Lyrics = QString(65000, 'l');
    ASSERT_TRUE(audio.SaveTag(path)) << audio.ErrorMsg.toStdString();
    ASSERT_TRUE(read(path));
    EXPECT_EQ(reader.Lyrics.size(), 65000);
    const QByteArray saved = readAll(path);
    EXPECT_EQ(saved.count("OggS"), before.count("OggS") + 1);
    // Page header bytes 4 to 17 hold the version, flags, granule position and serial; the
    // comparison stops before the page sequence number, which moves up by one.
    EXPECT_EQ(saved.right(saved.size() - saved.lastIndexOf("OggS")).mid(4, 14),
              before.right(before.size() - before.lastIndexOf("OggS")).mid(4, 14))
        << "the last page keeps its flags, granule position and serial";
}

// The message names the step that refuses the save, which differs by format and by whether the tag
// fits in place. The file must keep its bytes and its 0444 mode.
TEST_F(LosslessSaveTest, ReadOnlyFilesAreRefusedAndStayReadOnly) {
    const struct {
        const char* fixture;
        bool removal;
        const char* error;
    } cases[] = {
        {"room.flac", false, "Rewriting file - File is read-only"},
        {"bare.flac", false, "Writing file - File is read-only"},
        {"tagged-tone.ogg", false, "Rebuilding file - File is read-only"},
        {"tagged-tone.wv", false, "Rebuild file - File is read-only"},
        {"tagged-tone.wv", true, "Truncating file - File is read-only"},
        {"room.flac", true, "Rewriting file - File is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.removal ? " removal" : " save"));
        const QString name = c.fixture;
        // room.flac has 100 bytes of padding and takes the in-place path ("Rewriting file");
        // bare.flac has none and is written anew ("Writing file").
        const QString path = name == "bare.flac"   ? write(name, flacFile(44100, {}))
                             : name == "room.flac" ? write(name, flacWithRoom("abc", 100))
                                                   : copyFixture(name);
        const QByteArray before = readAll(path);
        setMode(path, 0444);
        ASSERT_TRUE(audio.ReadFromFile(path));
        audio.TrackTitle = "x";
        EXPECT_FALSE(c.removal ? audio.RemoveTag(path) : audio.SaveTag(path));
        EXPECT_EQ(audio.ErrorMsg, c.error);
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(modeOf(path), 0444u);
        // The read-only copy is removed so a later case that writes the same name starts without
        // it.
        QFile::remove(path);
    }
}

TEST_F(LosslessSaveTest, FullDiskLeavesEveryFormatAsItWas) {
    for (const char* name : {"plain-tone.flac", "tagged-tone.ogg", "tagged-tone.ape",
                             "tagged-tone.aac", "tagged-tone.wv"}) {
        SCOPED_TRACE(name);
        const QString path = copyFixture(name);
        const QByteArray before = readAll(path);
        // Half the original size as the file size cap means no complete copy of the file can be
        // written; an empty string stands for a save that succeeded, which fails the check below.
        const QString error = runLimited({.maxFileSize = before.size() / 2}, [&] {
            return saveTitle(path, "Full") ? QString() : audio.ErrorMsg;
        });
        EXPECT_TRUE(error.endsWith("File too large")) << error.toStdString();
        EXPECT_EQ(readAll(path), before);
        // After the failure the folder holds only the original; the file is removed at the end of
        // each pass so the next format's check starts with an empty folder.
        EXPECT_EQ(entries(QFileInfo(path).path()), QStringList{name});
        QFile::remove(path);
    }
}
