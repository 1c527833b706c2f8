// The analyses that parse files byte by byte, and the stream facts of the TagLib formats,
// one table of edge cases per format.

#include "tests/audio/audio_test_support.h"

using namespace audiotest;

namespace {

// error is compared only when ok is false, and the stream fields only when ok is true.
struct Expect {
    const char* file;  // fixture, corpus ("corpus:") or made by the test
    bool ok;
    const char* error;
    int sampleRate = 0, channels = 0;
    const char* channelMode = "";
};

class FormatAnalysis : public AudioTest {
protected:
    // ASSERT_EQ returns from check alone, not from the test, so the caller's further expectations
    // still run against whatever the reader holds.
    void check(const QString& path, const Expect& e) {
        SCOPED_TRACE(e.file);
        ASSERT_EQ(read(path), e.ok) << reader.ErrorMsg.toStdString();
        if (!e.ok) {
            EXPECT_EQ(reader.ErrorMsg, e.error);
            return;
        }
        EXPECT_EQ(reader.SampleRate, e.sampleRate);
        EXPECT_EQ(reader.Channels, e.channels);
        EXPECT_EQ(reader.ChannelMode, e.channelMode);
    }
    QString pathOf(const char* file) {
        const QString name = QString::fromUtf8(file);
        // The "corpus:" prefix is 7 characters; the rest is a name in the shared corpus.
        if (name.startsWith("corpus:")) return corpus(name.mid(7));
        return fixture(name);
    }
};

}  // namespace

TEST_F(FormatAnalysis, WavPack) {
    const QByteArray tone = readAll(fixture("plain-tone.wv"));
    check(pathOf("plain-mono.wv"), {"mono", true, "", 44100, 1, "Mono"});
    EXPECT_EQ(reader.AudioTypeF, "WavPack Compressed Audio File");
    EXPECT_TRUE(reader.Encoder.startsWith("Lossless")) << reader.Encoder.toStdString();
    EXPECT_NEAR(reader.Duration, 2.0, 0.01);
    // A WavPack file must start with its own block header, so ID3v2 bytes in front make it
    // unreadable.
    check(write("id3-first.wv", id3v2Tag(txxx("a", "b")) + tone),
          {"ID3v2 in front", false, "Not a WavPack version 4 file"});
    check(pathOf("corpus:no_length.wv"), {"no length", true, "", 44100, 2, "Stereo"});
    EXPECT_NEAR(reader.Duration, 3.705, 0.01);
    QByteArray deep = tone;  // 24 bits per sample count in the ratio
    // The low two bits of byte 24 hold bytes per sample minus one, so 2 means 3 bytes. The
    // expected ratio is the file size over 88200 samples × 2 channels × 3 bytes plus 44, in
    // percent.
    deep[24] = char((deep[24] & ~3) | 2);
    check(write("24-bit.wv", deep), {"24 bit", true, "", 44100, 2, "Stereo"});
    EXPECT_NEAR(reader.Ratio, deep.size() / (88200.0 * 2 * 3 + 44) * 100, 0.001);
    // A tag that claims more bytes than the file holds is no tag.
    QByteArray huge = apeTag({{"Title", "x"}});
    // Only the footer's size field grows, to 0x7FFFFFF0. The tag is then ignored rather than read
    // past the file, and the stream facts are still reported.
    huge.replace(huge.size() - 20, 4, le32(0x7FFFFFF0));
    check(write("huge-ape.wv", tone + huge), {"huge APE", true, "", 44100, 2, "Stereo"});
    EXPECT_FALSE(reader.APEexist);
    QByteArray badVersion = apeTag({{"Title", "x"}});
    // A version of 1000 in the footer is refused outright instead of being skipped like the
    // oversized tag.
    badVersion.replace(badVersion.size() - 24, 4, le32(1000));
    check(write("ape-v1.wv", tone + badVersion),
          {"APE 1.0", false, "Only version 2.0 is supported"});
}

TEST_F(FormatAnalysis, Tta) {
    check(pathOf("plain-tone.tta"), {"tone", true, "", 44100, 2, "Stereo"});
    EXPECT_EQ(reader.Version, "AudioFormat 1");
    EXPECT_TRUE(reader.SampleRateF.startsWith("44100 hz - 88200 samples"));
    EXPECT_TRUE(reader.RatioF.startsWith("Compression ")) << reader.RatioF.toStdString();
    QByteArray zero = readAll(fixture("plain-tone.tta"));
    // Offset 14 holds the sample count. 10 samples at 44100 Hz last about 0.0002 s, which rounds
    // to 0 and is refused.
    zero.replace(14, 4, le32(10));  // 10 samples: a playing time that rounds to 0
    check(write("zero.tta", zero),
          {"zero", false, "Not a valid TTA-file: its playing time is 0 seconds"});
    QByteArray noRate = readAll(fixture("plain-tone.tta"));
    // Offset 10 holds the sample rate, and a zero rate gives the same refusal as a zero duration.
    noRate.replace(10, 4, le32(0));
    check(write("no-rate.tta", noRate),
          {"no rate", false, "Not a valid TTA-file: its playing time is 0 seconds"});
    check(write("bad.tta", "TTA2" + QByteArray(40, '\0')), {"bad", false, "Not a valid TTA-file"});
    // An ID3v2 tag the library cannot load fails a TTA file.
    check(
        write("empty-id3.tta", id3v2Tag(QByteArray(20, '\0')) + readAll(fixture("plain-tone.tta"))),
        {"empty id3", false, "ID3v2 tag is empty."});
}

TEST_F(FormatAnalysis, Aac) {
    check(pathOf("plain-tone.aac"), {"adts", true, "", 44100, 2, "Stereo"});
    EXPECT_EQ(reader.Profile, "AAC LC (ADTS)");
    EXPECT_NEAR(reader.Duration, 2.04, 0.03);
    check(pathOf("corpus:adif.aac"), {"adif", true, "", 48000, 2, "Stereo"});
    EXPECT_EQ(reader.Profile, "AAC LTP (ADIF)");
    check(write("junk.aac", QByteArray(100, 'x')), {"junk", false, "Unknown AAC header type"});
    // A frame that claims a length of 0 ends the walk instead of looping.
    QByteArray zeroLength = readAll(fixture("plain-tone.aac")).left(7);
    zeroLength[3] = char(zeroLength[3] & 0xFC);
    zeroLength[4] = 0;
    zeroLength[5] = char(zeroLength[5] & 0x1F);
    check(write("zero-frame.aac", zeroLength.repeated(50)),
          {"zero frame", true, "", 44100, 2, "Stereo"});
}

TEST_F(FormatAnalysis, Musepack) {
    check(pathOf("corpus:click.mpc"), {"click", true, "", 44100, 2, "Joint Stereo"});
    EXPECT_EQ(reader.VersionF, "StreamVersion 7.0");
    EXPECT_TRUE(reader.Encoder.startsWith("Version ")) << reader.Encoder.toStdString();
    // A hand-made stream version 7 header with 100 frames. The four 16-bit words after the 0x80
    // and 1 bytes are track peak 32767, track gain -602, album peak 0 and album gain 300. The
    // checks below read them back as 1.000000, -6.02 dB, an empty album peak and 3.0 dB. The last
    // byte, 104, comes back as encoder "Version 1.04 Beta".
    QByteArray header = "MP+" + QByteArray(1, 7) + le32(100) + QByteArray(2, 0) +
                        QByteArray(1, char(0x80)) + QByteArray(1, 1) + le16(32767) +
                        le16(uint16_t(-602)) + le16(0) + le16(300) + QByteArray(7, 0) +
                        QByteArray(1, 104);
    check(write("hand.mpc", header + QByteArray(5000, '\0')),
          {"hand", true, "", 48000, 2, "Stereo"});
    EXPECT_EQ(reader.Profile, "Thumb");
    EXPECT_EQ(reader.TrackGain, "-6.02 dB");
    EXPECT_EQ(reader.TrackPeak, "1.000000");
    EXPECT_EQ(reader.AlbumGain, "3.0 dB");
    EXPECT_TRUE(reader.AlbumPeak.isEmpty());
    EXPECT_EQ(reader.Encoder, "Version 1.04 Beta");
    EXPECT_NEAR(reader.ReplayGainT, 0.5f, 0.001);
    QByteArray sv71 = header;
    // The version byte changes from 7 to 23, which this reader refuses.
    sv71[3] = 23;
    check(write("sv71.mpc", sv71 + QByteArray(100, '\0')),
          {"7.1", false, "File is not stream version 7"});
    check(pathOf("corpus:sv4_header.mpc"), {"sv4", false, "Invalid file signature"});
    QByteArray noFrames = header;
    // With a frame count of 0 the file is still accepted, with a duration of 0.
    noFrames.replace(4, 4, le32(0));
    check(write("no-frames.mpc", noFrames + QByteArray(100, '\0')),
          {"no frames", true, "", 48000, 2, "Stereo"});
    EXPECT_EQ(reader.Duration, 0);
}

// Stream version 8: the facts come from the packets before the audio. The sample counts are
// what Debian's mpcdec decodes from the same files.
TEST_F(FormatAnalysis, MusepackStreamVersion8) {
    // Expected seconds are decoded sample counts over the rate, for example 66014 / 44100 ≈ 1.497
    // s for the corpus file.
    const struct {
        Expect expect;
        double seconds;
        const char *profile, *encoder, *trackGain;
    } files[] = {
        {{"plain-tone.mpc", true, "", 44100, 2, "Joint Stereo"},
         88200 / 44100.0,
         "Standard",
         "Version 1.30.1",
         ""},
        {{"plain-mono.mpc", true, "", 48000, 1, "Mono"},
         96000 / 48000.0,
         "Standard",
         "Version 1.30.1",
         ""},
        {{"corpus:sv8_header.mpc", true, "", 44100, 2, "Joint Stereo"},
         66014 / 44100.0,
         "--quality 0",
         "Version 1.30.0",
         "-4.67 dB"},
    };
    for (const auto& f : files) {
        check(pathOf(f.expect.file), f.expect);
        EXPECT_EQ(reader.VersionF, "StreamVersion 8.0");
        EXPECT_NEAR(reader.Duration, f.seconds, 0.001);
        EXPECT_EQ(reader.Profile, f.profile);
        EXPECT_EQ(reader.Encoder, f.encoder);
        EXPECT_EQ(reader.TrackGain, f.trackGain);
    }
    // After the loop the reader holds the last file read, so these checks apply to the corpus file
    // only.
    EXPECT_EQ(reader.TrackPeak, "1.057809");
    EXPECT_GT(reader.BitRate, 0);

    // Packets that end the reading: no stream header, a header of another version, a size that
    // does not even cover the packet's key.
    const QByteArray tone = readAll(fixture("plain-tone.mpc"));
    QByteArray otherVersion = tone;
    // With a one-byte size, "MPCK" (4) + "SH" (2) + size (1) + CRC (4) puts the version byte at
    // offset 11.
    otherVersion[11] = 7;  // after "MPCK", "SH", the size and the CRC
    const struct {
        const char* name;
        QByteArray bytes;
    } broken[] = {
        {"no-header.mpc", "MPCK" + QByteArray("AP\x04\x1c") + QByteArray(100, 'x')},
        {"version-7-header.mpc", otherVersion},
        {"zero-size.mpc", "MPCK" + QByteArray("SH\0", 3) + tone.mid(4)},
        {"truncated.mpc", tone.left(12)},
    };
    for (const auto& b : broken)
        check(write(b.name, b.bytes), {b.name, false, "Invalid stream header"});
}

TEST_F(FormatAnalysis, MonkeysAudio) {
    check(pathOf("corpus:mac-399.ape"), {"3.99", true, "", 44100, 2, "Stereo"});
    EXPECT_EQ(reader.VersionF, "Version 3.99");
    check(pathOf("corpus:mac-390-hdr.ape"), {"3.90", true, "", 44100, 2, "Stereo"});
    EXPECT_EQ(reader.VersionF, "Version 3.90");
    // An old header: version 3.97 with 2 frames of 294912 blocks and a final frame of 1000.
    const QByteArray old = "MAC " + le16(3970) + le16(2000) + le16(0) + le16(1) + le32(44100) +
                           le32(0) + le32(0) + le32(2) + le32(1000) + QByteArray(100, '\0');
    check(write("old.ape", old), {"old", true, "", 44100, 1, "Mono"});
    EXPECT_NEAR(reader.Duration, (294912 + 1000) / 44100.0, 0.001);
    QByteArray noRate = old;
    noRate.replace(12, 4, le32(0));
    // Unlike TTA, a zero rate is accepted here and yields a duration of 0 instead of an error.
    check(write("no-rate.ape", noRate), {"no rate", true, "", 0, 1, "Mono"});
    EXPECT_EQ(reader.Duration, 0);
    check(write("bad.ape", "MACX" + QByteArray(100, '\0')),
          {"bad", false, "File doesn't contain a valid header"});
}

TEST_F(FormatAnalysis, Flac) {
    const QByteArray comments = vorbisComments({"TITLE=x"});
    // 44100 samples at 44100 Hz make a one-second file whose comment block supplies the title.
    check(write("plain.flac", flacFile(44100, {{4, comments}})),
          {"plain", true, "", 44100, 2, "Left,right"});
    EXPECT_EQ(reader.TrackTitle, "x");
    check(write("id3-first.flac", id3v2Tag(txxx("a", "b")) + flacFile(44100, {{4, comments}})),
          {"behind ID3v2", true, "", 44100, 2, "Left,right"});
    EXPECT_EQ(reader.TrackTitle, "x");
    EXPECT_TRUE(reader.ID3v2exist);
    check(write("zero-samples.flac", flacFile(0, {})),
          {"zero samples", false, "Not a valid FLAC-file"});
    // Block type 9 is not a type the reader accepts, and it fails the whole file rather than being
    // skipped.
    check(write("unknown-block.flac", flacFile(44100, {{9, QByteArray(10, 'x')}})),
          {"unknown block", false, "Invalid metadata structure. The file is corrupt!"});
    // 36-bit sample counts: more than 2^32 samples.
    check(write("long.flac", flacFile(0x100000000ull + 44100, {})),
          {"long", true, "", 44100, 2, "Left,right"});
    EXPECT_NEAR(reader.Duration, (0x100000000ull + 44100) / 44100.0, 1);
    QByteArray oversized = flacFile(44100, {{1, QByteArray(10, '\0')}});
    // Offset 42 is the second block's header byte, so bytes 43 to 45 are its length, set far past
    // the end of the file.
    oversized.replace(43, 3, be24(0xFFFFFF));
    check(write("oversized.flac", oversized),
          {"oversized", false, "Metadata blocksize is incorrect. The file is corrupt!"});
    QByteArray noSync = flacFile(44100, {{1, QByteArray(10, '\0')}});
    // Offset 42 + 4 + 10 = 56 is the first byte after the 10-byte block, the FF of the frame sync.
    // Zeroing it means the declared block size does not lead to audio.
    noSync[42 + 14] = 0;
    check(write("no-sync.flac", noSync),
          {"no sync", false, "Metadata blocksize is incorrect. The file is corrupt!"});
    check(pathOf("corpus:106-invalid-streaminfo.flac"),
          {"corpus", false, "Invalid metadata structure. The file is corrupt!"});
}

TEST_F(FormatAnalysis, OggVorbis) {
    check(pathOf("plain-tone.ogg"), {"tone", true, "", 44100, 2, "Stereo"});
    // 88200 samples are two seconds at 44100 Hz, counted from the last page's position.
    EXPECT_EQ(reader.Samples, 88200);
    EXPECT_TRUE(reader.BitRateVBR);
    check(pathOf("corpus:multipagecomment.ogg"),
          {"multi-page comment", true, "", 44100, 2, "Stereo"});
    // Without "OggS" in the last 12 kB: no samples, a duration from the nominal bit rate.
    QByteArray cut = readAll(fixture("plain-tone.ogg"));
    // The first "vorbis" is the identification header and the next, searched from 7 bytes on, is
    // the comment header. The "OggS" after it starts the page that carries the setup header.
    const qsizetype commentEnd =
        cut.indexOf("OggS", cut.indexOf("vorbis", cut.indexOf("vorbis") + 7));
    // Keeping only that page's 27-byte fixed header and then 13000 zero bytes leaves no "OggS" in
    // the last 12 kB. The reader then finds no final sample position.
    cut = cut.left(commentEnd + 27) + QByteArray(13000, '\0');
    check(write("no-tail.ogg", cut), {"no tail", true, "", 44100, 2, "Stereo"});
    EXPECT_EQ(reader.Samples, 0);
    EXPECT_GT(reader.Duration, 0);
    check(write("bad.ogg", QByteArray(300, 'x')), {"bad", false, "Invalid OGG_PAGE_ID"});
    QByteArray notVorbis = readAll(fixture("plain-tone.ogg"));
    // Upper-casing the first "vorbis" breaks the identification header's id, while the Ogg pages
    // stay valid.
    notVorbis.replace(notVorbis.indexOf("vorbis"), 6, "VORBIS");
    check(write("not-vorbis.ogg", notVorbis), {"not vorbis", false, "Invalid VORBIS_PARAMETER_ID"});
}

TEST_F(FormatAnalysis, TagLibFormats) {
    check(pathOf("plain-cbr.mp3"), {"cbr", true, "", 44100, 2, "Stereo"});
    EXPECT_FALSE(reader.BitRateVBR);
    EXPECT_EQ(reader.Version, "MPEG 1 Layer III");
    EXPECT_TRUE(reader.Encoder.startsWith("Lavc") || reader.Encoder.startsWith("LAME"));
    // ComputeMD5 is off by default, so no audio digest is computed for an MP3.
    EXPECT_TRUE(reader.MD5value.isEmpty());
    check(pathOf("plain-vbr.mp3"), {"vbr", true, "", 44100, 2, "Stereo"});
    EXPECT_TRUE(reader.BitRateVBR);
    EXPECT_TRUE(reader.BitRateF.startsWith("VBR "));
    check(pathOf("plain-tone.wma"), {"wma", true, "", 44100, 2, "Stereo"});
    EXPECT_EQ(reader.TagType, "WMAtags");
    check(pathOf("plain-tone.wav"), {"wav", true, "", 44100, 2, "Stereo"});
    EXPECT_EQ(reader.Version, "PCM 16 bit");
    check(pathOf("plain-aac.m4a"), {"m4a", true, "", 44100, 2, "Stereo"});
    EXPECT_EQ(reader.AudioTypeF, "MPEG-4 Audio File (MP4)");
    // An AAC MP4 reports no compression ratio, while the ALAC one below does.
    EXPECT_TRUE(reader.RatioF.isEmpty());
    check(pathOf("plain-alac.m4a"), {"alac", true, "", 44100, 2, "Stereo"});
    EXPECT_EQ(reader.AudioTypeF, "MPEG-4 Audio File (ALAC)");
    // 1411 kbps is the uncompressed 44100 Hz × 16 bits × 2 channels rate, the figure reported for
    // this ALAC stream.
    EXPECT_EQ(reader.BitRate, 1411);
    EXPECT_EQ(reader.Encoder.isEmpty(), false);
    EXPECT_TRUE(reader.RatioF.endsWith(" % compressed"));
    EXPECT_GT(reader.Ratio, 0);
    // Files of 5000 'x' bytes test that each TagLib format refuses content that merely carries its
    // extension, with a message naming the format.
    check(write("text.mp3", QByteArray(5000, 'x')), {"not mp3", false, "Not a valid mp3-file"});
    check(write("text.wma", QByteArray(5000, 'x')), {"not wma", false, "Not a valid wma-file"});
    check(write("text.wav", QByteArray(5000, 'x')), {"not wav", false, "Not a valid wav-file"});
    check(write("text.m4a", QByteArray(5000, 'x')), {"not mp4", false, "Not a valid MP4/M4a-file"});
}

TEST_F(FormatAnalysis, Mp3AudioMd5OnlyWhenAsked) {
    reader.ComputeMD5 = true;
    ASSERT_TRUE(read(fixture("tagged-cbr.mp3")));
    const QString tagged = reader.MD5value;
    ASSERT_TRUE(read(fixture("plain-cbr.mp3")));
    // The digest is 32 hex characters, and it covers the audio frames only, so the tagged and the
    // plain file with the same frames agree.
    EXPECT_EQ(reader.MD5value.size(), 32);
    // The same frames behind another tag give the same value.
    EXPECT_EQ(reader.MD5value, tagged);
}

// An MP3 whose ID3v2 tag cannot be read still gives its stream facts.
TEST_F(FormatAnalysis, Mp3WithUnreadableTag) {
    // The 20 zero bytes make an ID3v2 tag with no readable frames in front of valid MPEG frames.
    const QString path =
        write("empty-id3.mp3", id3v2Tag(QByteArray(20, '\0')) + readAll(fixture("plain-cbr.mp3")));
    ASSERT_TRUE(read(path)) << reader.ErrorMsg.toStdString();
    EXPECT_EQ(reader.SampleRate, 44100);
}
