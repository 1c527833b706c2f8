// The tag readers: ID3v2, APEv2, Vorbis comments and pictures, one table of cases each.

#include "tests/audio/audio_test_support.h"

#include <functional>

using namespace audiotest;

namespace {

// Builds each test's input from a fixture plus a tag made by the test. An ID3v2 tag is put before
// the MP3 fixture's bytes, and an APEv2 tag after the WavPack fixture's bytes. The tag is the only
// thing that differs between cases.
class TagReader : public AudioTest {
protected:
    QString mp3WithTag(const QString& name, const QByteArray& frames) {
        return write(name, id3v2Tag(frames) + readAll(fixture("plain-cbr.mp3")));
    }
    QString wavPackWithApe(const QString& name, const QByteArray& tag) {
        return write(name, readAll(fixture("plain-tone.wv")) + tag);
    }
};

}  // namespace

// The two cases that hold a "Notes" frame both end with the description "TrackNotes". With two
// frames, the later frame's text wins. A file that holds only a user text frame gives an empty
// comment and description.
TEST_F(TagReader, Id3v2Comments) {
    const struct {
        const char* name;
        QByteArray frames;
        const char* comment;
        const char* description;
    } cases[] = {
        {"notes-then-tracknotes", comm("Notes", "first") + comm("TrackNotes", "second"), "second",
         "TrackNotes"},
        {"only-notes", comm("Notes", "only"), "only", "TrackNotes"},
        {"none", txxx("a", "b"), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read(mp3WithTag(QString(c.name) + ".mp3", c.frames)));
        EXPECT_EQ(reader.Comment, c.comment);
        EXPECT_EQ(reader.CommentDesc, c.description);
    }
    // The per-frame table shows the same rewrite as the single fields: the frame says "Notes", but
    // slot 0 holds "TrackNotes".
    ASSERT_TRUE(read(mp3WithTag("table.mp3", comm("Notes", "only"))));
    EXPECT_EQ(reader.Info.ID3Tag.CommentDesc[0], "TrackNotes");
    EXPECT_EQ(reader.Info.ID3Tag.CommentText[0], "only");
}

// Sixty numbered user texts come first, so the "orchestra" text arrives as the sixty-first. The
// table is filled in frame order, so slot 49 holds the fiftieth text.
TEST_F(TagReader, Id3v2UserTexts) {
    QByteArray frames;
    for (int i = 1; i <= 60; ++i)
        frames += txxx("desc" + QByteArray::number(i), QByteArray::number(i));
    frames += txxx("orchestra", "Berliner");
    ASSERT_TRUE(read(mp3WithTag("sixty.mp3", frames)));
    EXPECT_EQ(reader.Info.ID3Tag.UserDesc[49], "desc50");
    EXPECT_TRUE(reader.Orchestra.isEmpty());  // the 61st user text is not kept

    // A TSOP frame sits between two user texts. Its text is "Frame", after a zero encoding byte.
    ASSERT_TRUE(read(mp3WithTag("orchestra.mp3", txxx("orchestra", "Berliner") +
                                                     txxx("AlbumSort", "Sorted") +
                                                     id3v2Frame("TSOP", QByteArray("\0Frame", 6)) +
                                                     txxx("ArtistSort", "User"))));
    EXPECT_EQ(reader.Orchestra, "Berliner");
    EXPECT_EQ(reader.AlbumSort, "Sorted");
    // The later TXXX "ArtistSort" value "User" does not replace the TSOP text.
    EXPECT_EQ(reader.ArtistSort, "Frame");
}

// Each frame starts with a zero encoding byte. TDAT holds day then month, so "0503" is the 5th of
// March and gives "2009-03-05". A day of "00" keeps only the month, giving "2009-03". Without
// TYER, a TDAT alone gives no date at all.
TEST_F(TagReader, Id3v2Dates) {
    const struct {
        const char* name;
        QByteArray frames;
        const char* released;
    } cases[] = {
        {"day",
         id3v2Frame("TYER", QByteArray("\0002009", 5)) +
             id3v2Frame("TDAT", QByteArray("\0000503", 5)),
         "2009-03-05"},
        {"month",
         id3v2Frame("TYER", QByteArray("\0002009", 5)) +
             id3v2Frame("TDAT", QByteArray("\0000003", 5)),
         "2009-03"},
        {"year", id3v2Frame("TYER", QByteArray("\0002009", 5)), "2009"},
        {"none", id3v2Frame("TDAT", QByteArray("\0000503", 5)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read(mp3WithTag(QString(c.name) + ".mp3", c.frames)));
        EXPECT_EQ(reader.Released, c.released);
    }
}

// The frame is laid out as encoding byte, MIME type, NUL, picture type, an empty description, then
// the data. In ID3v2, type 3 is the front cover and type 4 the back cover. The variable named png
// holds the bytes of cover.jpg.
TEST_F(TagReader, Id3v2FrontCoverOnly) {
    const QByteArray png = readAll(fixture("cover.jpg"));
    auto apic = [&](char type, const QByteArray& mime) {
        return id3v2Frame("APIC",
                          '\0' + mime + '\0' + QByteArray(1, type) + QByteArray(1, '\0') + png);
    };
    // The back cover comes first, with a PNG type. The front cover follows with a JPEG type, and
    // only that one is taken.
    ASSERT_TRUE(
        read(mp3WithTag("back-then-front.mp3", apic(4, "image/png") + apic(3, "image/jpeg"))));
    EXPECT_EQ(reader.ImageType, "JPG");
    EXPECT_EQ(readAll(reader.ImageFn), png);
    // An ID3v2 picture leaves ImageSize empty, while an APE cover fills it in.
    EXPECT_TRUE(reader.ImageSize.isEmpty());
    ASSERT_TRUE(read(mp3WithTag("icon.mp3", apic(3, "image/x-icon"))));
    EXPECT_TRUE(reader.ImageFn.isEmpty());
    EXPECT_TRUE(reader.ImageType.isEmpty());
    // The setting stays on the fixture's reader for the read that follows. The file still carries
    // a front cover, but none is extracted.
    reader.ReadCover = false;
    ASSERT_TRUE(read(mp3WithTag("no-cover.mp3", apic(3, "image/jpeg"))));
    EXPECT_TRUE(reader.ImageFn.isEmpty());
}

// Whichever of Year and Date comes later in the tag sets Released, as the first two cases show.
TEST_F(TagReader, ApeItems) {
    const struct {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> items;
        const char* released;
        const char* nsList;
    } cases[] = {
        {"year-then-date", {{"Year", "2001"}, {"Date", "2002"}}, "2002", ""},
        {"date-then-year", {{"Date", "2002"}, {"Year", "2001"}}, "2001", ""},
        {"unknown", {{"Mood", "calm"}, {"Year", "2001"}}, "2001", "Mood = calm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read(wavPackWithApe(QString(c.name) + ".wv", apeTag(c.items))))
            << reader.ErrorMsg.toStdString();
        EXPECT_EQ(reader.Released, c.released);
        EXPECT_TRUE(reader.APEexist);
        EXPECT_EQ(reader.TagType, "APEv2");
    }
    // Item names are matched without regard to case. PUBLISHER fills AlbumLabel, ENSEMBLE fills
    // AlbumArtist, and the UTF-8 title comes back intact.
    ASSERT_TRUE(read(wavPackWithApe("names.wv", apeTag({{"title", QByteArray("Grüße")},
                                                        {"PUBLISHER", "Label"},
                                                        {"ENSEMBLE", "Band"},
                                                        {"TRACKNUMBER", "7"}}))));
    EXPECT_EQ(reader.TrackTitle, QString::fromUtf8("Grüße"));
    EXPECT_EQ(reader.AlbumLabel, "Label");
    EXPECT_EQ(reader.AlbumArtist, "Band");
    EXPECT_EQ(reader.TrackNo, "7");
    // Items that reach past the tag end the read with a message.
    QByteArray broken = apeTag({{"Title", "abc"}});
    // Offset 32 is just past the tag's 32-byte header, where the first item's value length lies. A
    // length of 1000 reaches beyond the tag.
    broken.replace(32, 4, le32(1000));
    EXPECT_FALSE(read(wavPackWithApe("broken.wv", broken)));
    EXPECT_EQ(reader.ErrorMsg, "Error reading tags");
}

// A binary APE cover item holds a file name, a NUL, then the picture.
TEST_F(TagReader, ApeCover) {
    const QByteArray jpg = readAll(fixture("cover.jpg"));
    auto cover = [&](const QByteArray& name) {
        QByteArray tag = apeTag({{"Cover Art (Front)", name + '\0' + jpg}});
        // The four bytes after the value length are the item flags. The value 2 marks the item as
        // binary.
        tag.replace(32 + 4, 4, le32(2));  // binary item
        return tag;
    };
    ASSERT_TRUE(read(wavPackWithApe("jpeg.wv", cover("front.JPEG"))));
    EXPECT_EQ(reader.ImageType, "JPG");
    // The extracted file keeps the extension from the item's name, even in upper case, "JPEG".
    // ImageSize is the picture's byte count.
    EXPECT_TRUE(reader.ImageFn.endsWith("readcover.JPEG"));
    EXPECT_EQ(reader.ImageSize, QString::number(jpg.size()));
    // An ".ico" name yields no image file and no size.
    ASSERT_TRUE(read(wavPackWithApe("icon.wv", cover("front.ico"))));
    EXPECT_TRUE(reader.ImageFn.isEmpty());
    EXPECT_TRUE(reader.ImageSize.isEmpty());
}

// The cover file of the last read is kept when the next file carries the same picture, and
// written again whenever it no longer holds it.
TEST_F(TagReader, CoverFileFollowsEveryRead) {
    // The second picture flips one byte in the middle. It is therefore the same size as the first
    // and differs only in content.
    const QByteArray jpg = readAll(fixture("cover.jpg"));
    QByteArray other = jpg;
    other[other.size() / 2] = char(other[other.size() / 2] ^ 0x55);
    auto withCover = [&](const QString& name, const QByteArray& picture) {
        QByteArray tag =
            apeTag({{"Cover Art (Front)", "front.jpg" + QByteArray(1, '\0') + picture}});
        tag.replace(32 + 4, 4, le32(2));  // binary item
        return wavPackWithApe(name, tag);
    };
    // Both files are written before the steps run. The only file changes between reads are those
    // the steps' before actions make.
    const QString first = withCover("first.wv", jpg), second = withCover("second.wv", other);
    const struct {
        const char* step;
        QString file;
        std::function<void(const QString& coverFile)> before;
        QByteArray cover;
    } steps[] = {
        {"first read", first, [](const QString&) {}, jpg},
        {"same picture again", first, [](const QString&) {}, jpg},
        {"cover file deleted", first, [](const QString& f) { QFile::remove(f); }, jpg},
        {"cover file changed", first,
         [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("not a picture");
         },
         jpg},
        {"other picture of the same size", second, [](const QString&) {}, other},
    };
    // Each before action receives the cover path left by the previous read. It is empty on the
    // first step.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.before(reader.ImageFn);
        ASSERT_TRUE(read(step.file));
        EXPECT_EQ(readAll(reader.ImageFn), step.cover);
    }
}

// "COMMENT=a=b" gives only "a", the text up to the next '='. DESCRIPTION also fills the comment. A
// field without '=' is accepted and sets nothing. Unknown names go to NsTaglist as "NAME = value".
TEST_F(TagReader, VorbisComments) {
    const struct {
        const char* name;
        QByteArray comment;
        const char* title;
        const char* comment_;
        const char* nsList;
    } cases[] = {
        {"comment-with-equals", "COMMENT=a=b", "", "a", ""},
        {"list-b-date", "DATE=2009", "", "", ""},
        {"unknown", "MOOD=calm", "", "", "MOOD = calm"},
        {"description", "DESCRIPTION=described", "", "described", ""},
        {"no-equals", "TITLE", "", "", ""},
        {"utf8", "title=Grüße", "Grüße", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read(
            write(QString(c.name) + ".flac", flacFile(44100, {{4, vorbisComments({c.comment})}}))));
        EXPECT_EQ(reader.TrackTitle, QString::fromUtf8(c.title));
        EXPECT_EQ(reader.Comment, c.comment_);
        EXPECT_EQ(reader.NsTaglist, c.nsList);
        EXPECT_EQ(reader.NsTagsExist, *c.nsList != 0);
        EXPECT_EQ(reader.Encoder, "test");
    }
    // DATE sets nothing in the table's columns, so its effect on Released is checked on its own
    // here.
    ASSERT_TRUE(read(write("date.flac", flacFile(44100, {{4, vorbisComments({"DATE=2009"})}}))));
    EXPECT_EQ(reader.Released, "2009");
    QByteArray many;
    QList<QByteArray> fields;
    // All 25 names are unknown. 20 of them are kept, joined by 19 semicolons, and the other five
    // are dropped.
    for (int i = 0; i < 25; ++i) fields << "X" + QByteArray::number(i) + "=v";
    ASSERT_TRUE(read(write("many.flac", flacFile(44100, {{4, vorbisComments(fields)}}))));
    EXPECT_EQ(reader.NsTaglist.count(';'), 19);  // 20 fields outside the known set are kept
    // A comment length past its block.
    QByteArray broken = vorbisComments({"TITLE=x"});
    // Offset 12 follows the vendor length, a four-byte vendor string and the field count. It is
    // the first field's length, set far past the block.
    broken.replace(12, 4, le32(5000));
    EXPECT_FALSE(read(write("broken.flac", flacFile(44100, {{4, broken}}))));
    EXPECT_EQ(reader.ErrorMsg, "Error reading tags - Comment length exceeds its block");
}

// The same MOOD field is kept from the FLAC fixture but not from the Ogg one.
TEST_F(TagReader, OggDropsUnknownNames) {
    ASSERT_TRUE(read(fixture("tagged-tone.ogg")));
    EXPECT_FALSE(reader.NsTagsExist);  // the fixture's MOOD field is lost
    EXPECT_TRUE(reader.NsTaglist.isEmpty());
    ASSERT_TRUE(read(fixture("tagged-tone.flac")));
    EXPECT_EQ(reader.NsTaglist, "MOOD = Calm");
}

// Blocks of type 6 are FLAC PICTURE blocks. Every case carries the same JPEG bytes, so the image
// type comes from the MIME text alone. That text is matched after trimming spaces and without
// regard to case, as " image/PNG " shows.
TEST_F(TagReader, FlacPictures) {
    const QByteArray jpg = readAll(fixture("cover.jpg"));
    const struct {
        const char* name;
        QByteArray mime;
        const char* type;
    } cases[] = {
        {"jpeg", "image/jpeg", "JPG"}, {"png", " image/PNG ", "PNG"}, {"gif", "image/gif", "GIF"},
        {"bmp", "image/bmp", "BMP"},   {"icon", "image/x-icon", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read(
            write(QString(c.name) + ".flac", flacFile(44100, {{6, pictureBlock(c.mime, jpg)}}))));
        EXPECT_EQ(reader.ImageType, c.type);
        EXPECT_EQ(reader.ImageFn.isEmpty(), *c.type == 0);
        if (*c.type) {
            EXPECT_EQ(readAll(reader.ImageFn), jpg);
        }
    }
    // A smaller picture replaces the extracted one whole.
    ASSERT_TRUE(
        read(write("small.flac", flacFile(44100, {{6, pictureBlock("image/jpeg", "tiny")}}))));
    // The cover file holds exactly the four bytes. Nothing is left over from the larger picture
    // extracted before.
    EXPECT_EQ(readAll(reader.ImageFn), "tiny");
    QByteArray broken = pictureBlock("image/jpeg", jpg);
    // The four bytes just before the picture data are its length. 0x7FFFFFFF makes it run far past
    // the block.
    broken.replace(broken.size() - jpg.size() - 4, 4, be32(0x7FFFFFFF));
    EXPECT_FALSE(read(write("broken.flac", flacFile(44100, {{6, broken}}))));
    EXPECT_EQ(reader.ErrorMsg, "Error reading picture - Picture field exceeds its block");
}
