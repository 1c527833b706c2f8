// Saving and removing the ID3 tags of MP3 and TTA files: the frames as a reader of the bytes
// sees them, the rules for the comment, the user texts and the cover, and failures that must
// leave the file as it was.

#include "audio/audio_file.h"
#include "tests/audio/tag_saving_support.h"

#include <sys/stat.h>

#include <QMap>
#include <QStringDecoder>

using namespace savetest;

namespace {

// One ID3v2 frame as rawTag cuts it out: the four-character id and the body after the 10-byte
// frame header, with the two flag bytes dropped.
struct Frame {
    QByteArray id, body;
};

// The ID3v2 tag at the start of the file: version, frames, and the zero bytes after them.
struct RawTag {
    // The major version byte at offset 3 of the file; it stays 0 when the file does not start with
    // "ID3", and the frame list then stays empty.
    int version = 0;
    QList<Frame> frames;
    // Bytes from the end of the last parsed frame to the end the tag header declares;
    // PaddingIsExactlyTheSizeAsked compares it with ID3padSize.
    qint64 padding = 0;

    // Frames with this id in file order, duplicates included; an empty list when there are none.
    QList<Frame> all(const char* id) const {
        QList<Frame> found;
        for (const Frame& f : frames)
            if (f.id == id) found << f;
        return found;
    }
};

// Reads a 28-bit synchsafe integer, seven bits from each of four bytes; for example 00 00 02 01
// gives 2 << 7 | 1 = 257. There is no bounds check, so at + 3 must lie inside b.
uint32_t synchsafe(const QByteArray& b, int at) {
    return uint32_t(uchar(b[at])) << 21 | uint32_t(uchar(b[at + 1])) << 14 |
           uint32_t(uchar(b[at + 2])) << 7 | uchar(b[at + 3]);
}

// A plain 32-bit big-endian number, the frame size form that rawTag uses for every version other
// than 4.
uint32_t bigEndian32(const QByteArray& b, int at) {
    return uint32_t(uchar(b[at])) << 24 | uint32_t(uchar(b[at + 1])) << 16 |
           uint32_t(uchar(b[at + 2])) << 8 | uchar(b[at + 3]);
}

// Walks the frames from the end of the 10-byte tag header up to the declared tag size. Each frame
// header holds the id (4 bytes), the size (4 bytes) and flags (2 bytes), and its body follows.
RawTag rawTag(const QString& path) {
    const QByteArray file = readAll(path);
    RawTag tag;
    if (!file.startsWith("ID3")) return tag;
    tag.version = file[3];
    // The size field excludes the 10-byte header, so a size of 1000 puts the end of the tag at
    // offset 1010.
    const qint64 end = 10 + synchsafe(file, 6);
    qint64 at = 10;
    // A zero byte where a frame id would start marks the start of the padding. Fewer than 10 bytes
    // left before the end also stops the walk.
    while (at + 10 <= end && file[at] != '\0') {
        const uint32_t frameSize =
            tag.version == 4 ? synchsafe(file, int(at + 4)) : bigEndian32(file, int(at + 4));
        tag.frames << Frame{file.mid(at, 4), file.mid(at + 10, frameSize)};
        at += 10 + frameSize;
    }
    // Whatever lies between the last frame and the declared end counts as padding, zero bytes or
    // not.
    tag.padding = end - at;
    return tag;
}

// A text in one of the ID3v2 encodings, up to its terminator; `rest` takes what follows.
QString decodeText(const QByteArray& bytes, char encoding, QByteArray* rest = nullptr) {
    // Encodings 1 and 2 are the UTF-16 forms with a two-byte terminator; 0 (Latin-1) and 3 (UTF-8)
    // end at a single zero byte.
    const bool wide = encoding == 1 || encoding == 2;
    qsizetype end = 0;
    if (wide) {
        while (end + 1 < bytes.size() && (bytes[end] || bytes[end + 1])) end += 2;
    } else {
        // No terminator means the whole array is the text.
        end = bytes.indexOf('\0');
        if (end < 0) end = bytes.size();
    }
    // Skips the terminator. When there was none, mid starts past the end and rest is empty.
    if (rest) *rest = bytes.mid(end + (wide ? 2 : 1));
    const QByteArray text = bytes.left(end);
    if (encoding == 0) return QString::fromLatin1(text);
    if (encoding == 3) return QString::fromUtf8(text);
    // The Utf16 decoder follows a byte order mark for encoding 1; encoding 2, and any value other
    // than 0, 1 and 3, decodes as UTF-16BE.
    QStringDecoder decoder(encoding == 1 ? QStringDecoder::Utf16 : QStringDecoder::Utf16BE);
    return decoder(text);
}

QString frameText(const RawTag& tag, const char* id) {
    const QList<Frame> frames = tag.all(id);
    if (frames.isEmpty()) return "<none>";
    const QByteArray& b = frames.front().body;
    return decodeText(b.mid(1), b[0]);
}

// Description and text of the COMM or TXXX frames.
QMap<QString, QString> describedTexts(const RawTag& tag, const char* id) {
    QMap<QString, QString> texts;
    for (const Frame& f : tag.all(id)) {
        QByteArray rest;
        // A COMM body has the encoding byte and a three-byte language before the description; a
        // TXXX body has only the encoding byte.
        const int skip = qstrcmp(id, "COMM") == 0 ? 4 : 1;  // encoding and language
        const QString description = decodeText(f.body.mid(skip), f.body[0], &rest);
        texts.insert(description, decodeText(rest, f.body[0]));
    }
    return texts;
}

// Picture type and bytes of the APIC frames.
QList<std::pair<int, QByteArray>> pictures(const RawTag& tag) {
    QList<std::pair<int, QByteArray>> found;
    for (const Frame& f : tag.all("APIC")) {
        // The search starts at index 1 so the encoding byte is not taken as the MIME terminator.
        const qsizetype mimeEnd = f.body.indexOf('\0', 1);
        const int type = uchar(f.body[mimeEnd + 1]);
        QByteArray rest;
        // The description is dropped; only what follows it, the image bytes, is kept.
        decodeText(f.body.mid(mimeEnd + 2), f.body[0], &rest);
        found.append({type, rest});
    }
    return found;
}

// Builds a body with encoding 0, MIME "image/png", the type byte and an empty description. The
// explicit length of 11 keeps the leading and trailing zero bytes, at which a plain C-string
// constructor would stop.
QByteArray apic(int type, const QByteArray& data) {
    return id3v2Frame("APIC", QByteArray("\0image/png\0", 11) + char(type) + '\0' + data);
}

// The fixture's audio behind a tag of the given frames.
QString fileWithFrames(const QString& name, const QByteArray& frames) {
    // A .tta name gets the untagged TTA tone behind the tag and any other name gets the untagged
    // CBR MP3, so the tag holds exactly the given frames.
    const bool tta = QFileInfo(name).suffix() == "tta";
    return write(name,
                 id3v2Tag(frames) + readAll(fixture(tta ? "plain-tone.tta" : "plain-cbr.mp3")));
}

using Id3Saving = SavingTest;

// Tagged fixtures used both as the source and as the name of the working copy.
const char* const Id3Formats[] = {"tagged-cbr.mp3", "tagged-tone.tta"};

// Version 2.3 splits the date into TYER (the year) and TDAT (DDMM), so "2009-03-05" gives "2009"
// and "0503". A date without a day gets day 00, and "2009-3-5" is padded. Version 2.4 writes the
// whole date to TDRC, and an empty date writes no date frame.
TEST_F(Id3Saving, DateGoesIntoYearAndDayMonthOrIntoTheRecordingTime) {
    const struct {
        const char* released;
        bool version4;
        const char *tyer, *tdat, *tdrc, *readBack;
    } cases[] = {
        {"2009-03-05", false, "2009", "0503", "<none>", "2009-03-05"},
        {"2009-03", false, "2009", "0003", "<none>", "2009-03"},
        {"2009", false, "2009", "<none>", "<none>", "2009"},
        {"2009-3-5", false, "2009", "0503", "<none>", "2009-03-05"},
        {"", false, "<none>", "<none>", "<none>", ""},
        {"2009-03-05", true, "<none>", "<none>", "2009-03-05", "2009-03-05"},
        {"2009-03", true, "<none>", "<none>", "2009-03", "2009-03"},
    };
    for (const char* format : Id3Formats) {
        for (const auto& c : cases) {
            // A fresh copy for each case keeps the frames of an earlier save out of the next
            // check.
            const QString path = write(format, readAll(fixture(format)));
            ASSERT_TRUE(save(path, [&](TAudioFile& a) {
                a.Released = c.released;
                // WriteFormat true selects ID3v2.4, as the version check below expects.
                a.WriteFormat = c.version4;
            })) << error.toStdString();
            const RawTag tag = rawTag(path);
            const std::string what = std::string(format) + " " + c.released;
            EXPECT_EQ(tag.version, c.version4 ? 4 : 3) << what;
            EXPECT_EQ(frameText(tag, "TYER"), c.tyer) << what;
            EXPECT_EQ(frameText(tag, "TDAT"), c.tdat) << what;
            EXPECT_EQ(frameText(tag, "TDRC"), c.tdrc) << what;
            ASSERT_TRUE(read(path));
            EXPECT_EQ(reader.Released, c.readBack) << what;
        }
    }
}

// The comment lives in the COMM frame described "TrackNotes" and other COMM frames stay. An empty
// comment removes that frame. In the last case TrackNotes is followed by five other COMM frames,
// and all six must survive the save.
TEST_F(Id3Saving, CommentGoesIntoTheTrackNotesEntry) {
    const QByteArray others = comm("A", "a") + comm("B", "b") + comm("C", "c") + comm("D", "d");
    const struct {
        const char* name;
        QByteArray frames;
        const char* comment;
        QMap<QString, QString> expected;
    } cases[] = {
        {"replaces",
         comm("Other", "x") + comm("TrackNotes", "old"),
         "new",
         {{"Other", "x"}, {"TrackNotes", "new"}}},
        {"empty removes", comm("Other", "x") + comm("TrackNotes", "old"), "", {{"Other", "x"}}},
        {"new entry", txxx("x", "y"), "new", {{"TrackNotes", "new"}}},
        {"beyond the table",
         comm("TrackNotes", "old") + others + comm("E", "e"),
         "new",
         {{"TrackNotes", "new"}, {"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", "e"}}},
    };
    for (const auto& c : cases) {
        const QString path = fileWithFrames("notes.mp3", c.frames);
        ASSERT_TRUE(save(path, [&](TAudioFile& a) { a.Comment = c.comment; }))
            << error.toStdString();
        // QMap orders by description, so the order of frames in the file does not affect the
        // comparison.
        EXPECT_EQ(describedTexts(rawTag(path), "COMM"), c.expected) << c.name;
    }
}

// An existing "orchestra" TXXX keeps its lower-case description and gets the new text, a new one
// is written as "Orchestra", and an empty value removes it. Every case also checks that the gain
// TXXX and its read-back as TrackGain survive.
TEST_F(Id3Saving, OrchestraGoesIntoItsUserTextBesideTheGains) {
    const QByteArray gain = txxx("replaygain_track_gain", "-1.00 dB");
    const struct {
        QByteArray frames;
        const char* orchestra;
        QMap<QString, QString> expected;
    } cases[] = {
        {txxx("orchestra", "Alt") + gain,
         "Neu",
         {{"orchestra", "Neu"}, {"replaygain_track_gain", "-1.00 dB"}}},
        {txxx("orchestra", "Alt") + gain, "", {{"replaygain_track_gain", "-1.00 dB"}}},
        {gain, "Wiener Ö", {{"Orchestra", "Wiener Ö"}, {"replaygain_track_gain", "-1.00 dB"}}},
    };
    for (const auto& c : cases) {
        const QString path = fileWithFrames("orchestra.mp3", c.frames);
        ASSERT_TRUE(save(path, [&](TAudioFile& a) { a.Orchestra = c.orchestra; }))
            << error.toStdString();
        EXPECT_EQ(describedTexts(rawTag(path), "TXXX"), c.expected) << c.orchestra;
        ASSERT_TRUE(read(path));
        EXPECT_EQ(reader.Orchestra, c.orchestra);
        EXPECT_EQ(reader.TrackGain, "-1.00 dB");
    }
}

// Type 3 is the front cover and type 4 the back. Without ImageFn, KeepImage alone decides whether
// the old front stays. A readable ImageFn replaces the front either way. A missing ImageFn still
// lets the save succeed, but with no front cover. The back cover stays in every case.
TEST_F(Id3Saving, FrontCoverFollowsKeepImageAndOtherPicturesStay) {
    const QByteArray oldCover = pngPicture(300), back = pngPicture(200), newCover = pngPicture(500);
    const QString newCoverFile = write("new.png", newCover);
    const struct {
        bool keepImage;
        QString imageFn;
        QByteArray expectedCover;
    } cases[] = {
        {true, "", oldCover},
        {false, "", {}},
        {true, newCoverFile, newCover},
        {false, newCoverFile, newCover},
        {false, testenv::path("missing.png"), {}},
    };
    for (const char* ext : {"mp3", "tta"}) {
        for (const auto& c : cases) {
            const QString path =
                fileWithFrames(QString("cover.") + ext, apic(3, oldCover) + apic(4, back));
            ASSERT_TRUE(save(path, [&](TAudioFile& a) {
                a.KeepImage = c.keepImage;
                a.ImageFn = c.imageFn;
            })) << error.toStdString();
            QList<std::pair<int, QByteArray>> expected;
            // Only the cases that expect a front cover add one; the back cover is added below for
            // all cases.
            if (!c.expectedCover.isEmpty()) expected.append({3, c.expectedCover});
            QList<std::pair<int, QByteArray>> found = pictures(rawTag(path));
            // Sorting both lists by type and then bytes makes the check independent of APIC order
            // in the tag.
            std::sort(found.begin(), found.end());
            expected.prepend({4, back});
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected)
                << ext << " keep " << c.keepImage << " " << c.imageFn.toStdString();
        }
    }
}

// Padding must match ID3padSize exactly, including 0 and a size far above the tag itself.
TEST_F(Id3Saving, PaddingIsExactlyTheSizeAsked) {
    for (int padding : {0, 1, 100, 4096, 50000}) {
        const QString path = write("padding.mp3", readAll(fixture("tagged-cbr.mp3")));
        ASSERT_TRUE(save(path, [&](TAudioFile& a) { a.ID3padSize = padding; }));
        EXPECT_EQ(rawTag(path).padding, padding);
    }
}

// WriteUnicode true gives encoding 1. False gives Latin-1 (0) when the title fits, and falls back
// to 1 for "日本の歌", which Latin-1 cannot hold. Decoding back must give the title in every case.
TEST_F(Id3Saving, TextEncodingFollowsWriteUnicode) {
    const struct {
        bool unicode;
        const char* title;
        char encoding;
    } cases[] = {{true, "Grüße", 1}, {false, "Grüße", 0}, {false, "日本の歌", 1}};
    for (const auto& c : cases) {
        const QString path = write("encoding.mp3", readAll(fixture("tagged-cbr.mp3")));
        ASSERT_TRUE(save(path, [&](TAudioFile& a) {
            a.WriteUnicode = c.unicode;
            a.TrackTitle = c.title;
        }));
        const RawTag tag = rawTag(path);
        ASSERT_FALSE(tag.all("TIT2").isEmpty());
        // The first body byte of a text frame is its encoding.
        EXPECT_EQ(tag.all("TIT2").front().body[0], c.encoding) << c.title;
        EXPECT_EQ(frameText(tag, "TIT2"), c.title);
    }
}

// An MP3 with an ID3v2 tag in front and an APE tag plus a 128-byte ID3v1 tag behind must come out
// as exactly the bare audio bytes.
TEST_F(Id3Saving, RemovalTakesTheId3v1Id3v2AndApeTags) {
    const QByteArray audio = readAll(fixture("plain-cbr.mp3"));
    const QByteArray id3v1 = "TAG" + QByteArray(125, 'x');
    const QString path =
        write("all.mp3", id3v2Tag(txxx("a", "b")) + audio + apeTag({{"Title", "T"}}) + id3v1);
    TAudioFile audioFile = readerFor(testenv::path("tmp"));
    ASSERT_TRUE(audioFile.RemoveTag(path)) << audioFile.ErrorMsg.toStdString();
    EXPECT_EQ(readAll(path), audio);

    // The tagged TTA fixture also carries an APE tag from its encoder; removal must take it along
    // with the ID3 tags.
    const QString tta = write("plain.tta", readAll(fixture("tagged-tone.tta")));
    ASSERT_TRUE(audioFile.RemoveTag(tta));
    ASSERT_TRUE(audioFile.AnalyzeFile(tta));
    EXPECT_FALSE(audioFile.Info.ID3v2exist || audioFile.Info.ID3v1exist);
    EXPECT_FALSE(readAll(tta).contains("APETAGEX")) << "the encoder's APE tag goes too";
    const QByteArray before = readAll(tta);
    // A second removal on the now untagged file must succeed and leave both the bytes and the
    // inode unchanged.
    struct stat was {
    }, now{};
    ::stat(QFile::encodeName(tta).constData(), &was);
    EXPECT_TRUE(audioFile.RemoveTag(tta));
    ::stat(QFile::encodeName(tta).constData(), &now);
    EXPECT_EQ(readAll(tta), before);
    EXPECT_EQ(now.st_ino, was.st_ino) << "a file without tags is not rewritten";
}

// Each failure gives its message and leaves the file byte for byte as it was.
TEST_F(Id3Saving, FullDiskLeavesTheFileAsItWas) {
    // The file size cap is 1000 bytes above the current file, so a tag carrying the 200000-byte
    // cover cannot be written. The save must then fail without touching the original or leaving a
    // temporary file.
    const QString path = write("full.mp3", readAll(fixture("tagged-cbr.mp3")));
    const QString cover = write("big.png", pngPicture(200000));
    const QByteArray before = readAll(path);
    const QString message = failtest::runLimited({.maxFileSize = before.size() + 1000}, [&] {
        // Returning "saved" on success makes an unexpected success show up as a readable mismatch.
        return save(path, [&](TAudioFile& a) { a.ImageFn = cover; }) ? "saved" : error;
    });
    EXPECT_EQ(message, "Writing file - File too large");
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(strayFiles(path), QStringList());
}

// Covers three failures: a read-only MP3, a TTA in a folder where no new file can be created, and
// a cover with mode 0. Each must fail with its own message and leave the file and folder as they
// were.
TEST_F(Id3Saving, ReadOnlyFileUnwritableFolderAndUnreadableCoverChangeNothing) {
    const QString readOnly = write("ro/song.mp3", readAll(fixture("tagged-cbr.mp3")));
    const QString locked = write("locked/song.tta", readAll(fixture("tagged-tone.tta")));
    const QString song = write("song.mp3", readAll(fixture("tagged-cbr.mp3")));
    const QString cover = write("secret.png", pngPicture(100));
    giveEverythingToNobody();
    failtest::setMode(readOnly, 0444);
    failtest::setMode(testenv::path("files/locked"), 0555);
    failtest::setMode(cover, 0);
    const struct {
        QString path;
        QString imageFn;
        QString message;
    } cases[] = {
        {readOnly, {}, "Writing file - File is read-only"},
        {locked, {}, "Writing file - Cannot create a new file beside it: Permission denied"},
        {song, cover, "Error adding picture - " + cover + ": Permission denied"},
    };
    for (const auto& c : cases) {
        const QByteArray before = readAll(c.path);
        // asNobody runs the save under that account, so the modes set above apply to it.
        const QString message = failtest::runLimited({.asNobody = true}, [&] {
            const bool saved = save(c.path, [&](TAudioFile& a) {
                a.TrackTitle = "Neu";
                a.ImageFn = c.imageFn;
            });
            return saved ? "saved" : error;
        });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(readAll(c.path), before) << c.path.toStdString();
        EXPECT_EQ(strayFiles(c.path), QStringList());
    }
}

}  // namespace
