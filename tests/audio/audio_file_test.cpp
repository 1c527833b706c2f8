/*
 * Tests TAudioFile end to end: which extensions select which format, how gain text becomes a
 * linear factor under the reader's locale, how durations and stream facts are formatted, that each
 * read fully replaces the previous one, and what ReadAudioFileSummary copies into a TTagItem. Most
 * tests use the AudioTest fixture, which owns one reader per test. They also use its helpers to
 * copy fixture bytes under new names, so a case can vary only the file name or only the content.
 */
#include "audio/audio_file.h"

#include "audio/tag_item.h"
#include "tests/audio/audio_test_support.h"

#include <QLocale>

using namespace audiotest;

// Only the text after the last dot of the whole path counts, compared without case. So
// "dir.mp3/file" and "a.wv.bak" are unknown, and "mp2" is not mapped at all.
TEST(AudioFileModel, FormatFromExtension) {
    const struct {
        const char* name;
        TAudioFormatID format;
    } cases[] = {
        {"Song.MP3", MPEG},
        {"song.mp3", MPEG},
        {"song.mp2", UNKNOWN},
        {"a.Mp4", MP4M4A},
        {"a.m4a", MP4M4A},
        {"a.M4B", MP4M4A},
        {"a.m4p", MP4M4A},
        {"a.ogg", OGGVORBIS},
        {"a.wma", WMA},
        {"a.ape", MONKEY},
        {"a.FLAC", FLAC},
        {"a.aac", AAC},
        {"a.mpc", MPEGPLUS},
        {"a.mp+", MPEGPLUS},
        {"a.wav", WAV},
        {"a.tta", TTA},
        {"a.wv", WAVPACK},
        {"no-extension", UNKNOWN},
        {"dir.mp3/file", UNKNOWN},
        {"a.wv.bak", UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAudioFile::FormatFromExtension(c.name), c.format) << c.name;
}

// The extension is checked before the content. The same MP3 bytes are refused as .mp2 but read as
// .MP3, so a file's format is never sniffed past its name.
TEST_F(AudioTest, UnsupportedExtensionIsRefused) {
    const QString mp2 = write("song.mp2", readAll(fixture("plain-cbr.mp3")));
    EXPECT_FALSE(read(mp2));
    EXPECT_EQ(reader.ErrorMsg, "Not a supported audiofile");
    const QString upper = write("Song.MP3", readAll(fixture("plain-cbr.mp3")));
    EXPECT_TRUE(read(upper)) << reader.ErrorMsg.toStdString();
    EXPECT_EQ(reader.AudioTypeF, "MP3 Audio File");
}

// The expected factors match 10^(dB/20): -6.02 gives 0.5 and +3.00 gives 1.4125. The " dB" suffix
// is optional, and empty or unparsable text gives the neutral 1.0. In the reader's starting locale
// "-6,02" is unparsable rather than read as -6, which would give about 0.501.
TEST_F(AudioTest, GainFactor) {
    const struct {
        const char* text;
        float factor;
    } cases[] = {
        {"-6.02 dB", 0.5f}, {"+3.00 dB", 1.4125f}, {"", 1.0f},      {"loud", 1.0f},
        {"  ", 1.0f},       {"0 dB", 1.0f},        {"-6.02", 0.5f}, {"-6,02 dB", 1.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(reader.GainFactor(c.text), c.factor, 0.001) << c.text;
}

// Once Locale is German, the comma is accepted and the dot still is, so gain text written under
// either convention reads the same.
TEST_F(AudioTest, GainFactorUsesTheLocaleDecimalSeparator) {
    reader.Locale = QLocale(QLocale::German, QLocale::Germany);
    EXPECT_NEAR(reader.GainFactor("-6,02 dB"), 0.5f, 0.001);
    EXPECT_NEAR(reader.GainFactor("-6.02 dB"), 0.5f, 0.001);
    EXPECT_NEAR(reader.GainFactor("+3,00 dB"), 1.4125f, 0.001);
}

// Seconds are rounded half to even: 58.5 becomes 58 (" 0:58"), while 59.5 becomes 60 and carries
// into " 1:00". Minutes are padded with a space to width two, and hours appear from 3600 on; 36000
// has two hour digits, so it gets no pad.
TEST(AudioFileModel, DurationTextRoundsTiesToEven) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {58.5, " 0:58"},    {59.5, " 1:00"}, {3600, " 1:00:00"},  {185, " 3:05"},
        {3727, " 1:02:07"}, {0, " 0:00"},    {36000, "10:00:00"}, {0.4, " 0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(TAudioFile::DurationText(c.seconds), c.text) << c.seconds;
}

// The default locale is set before the read because the display texts use it for digit grouping.
// 1,411 kbps is 44100 Hz × 16 bits × 2 channels = 1,411,200 bit/s, and 88,200 samples are 2 s at
// 44100 Hz.
TEST_F(AudioTest, DisplayTextsUseTheLocale) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(read(fixture("plain-tone.flac"))) << reader.ErrorMsg.toStdString();
    EXPECT_EQ(reader.DurationF, " 0:02 (2.00 seconds)");
    EXPECT_EQ(reader.SampleRateF, "44100 hz");
    EXPECT_EQ(reader.ChannelModeF, "Left,right (2)");
    EXPECT_EQ(reader.BitRateF, "1,411 kbps");
    EXPECT_EQ(reader.SamplesF, "88,200");
    EXPECT_EQ(reader.PlayerVersion, " BR[1,411 kbps] SR[44100 hz] Bps[16 bits] Samples[88,200]");
    // The size text is compared against the same default-locale formatting, so the check does not
    // depend on the fixture's byte count.
    EXPECT_EQ(reader.FileSizeF, QLocale().toString(double(reader.FileSize), 'f', 0) + " bytes");
}

// A tagged FLAC with a cover, then a plain Ogg, then a missing file: each read must reset every
// field the previous one set. A failed read must still clear the type text while leaving an error.
TEST_F(AudioTest, SecondReadLeavesNothingOfTheFirst) {
    ASSERT_TRUE(read(fixture("tagged-tone.flac")));
    EXPECT_FALSE(reader.TrackTitle.isEmpty());
    EXPECT_FALSE(reader.ImageFn.isEmpty());
    ASSERT_TRUE(read(fixture("plain-tone.ogg")));
    EXPECT_TRUE(reader.TrackTitle.isEmpty());
    EXPECT_TRUE(reader.ImageFn.isEmpty());
    EXPECT_TRUE(reader.TrackGain.isEmpty());
    // 1.0 is the neutral factor a file without gain tags must report, not the previous file's 0.5.
    EXPECT_FLOAT_EQ(reader.ReplayGainT, 1.0f);
    EXPECT_FALSE(reader.NsTagsExist);
    EXPECT_FALSE(read(fixture("missing.ogg")));
    EXPECT_TRUE(reader.AudioTypeF.isEmpty());
    EXPECT_FALSE(reader.ErrorMsg.isEmpty());
}

// A WAV's INFO title is read with its non-ASCII text intact, while cover, vendor and gain stay
// empty even if a previous read set them.
TEST_F(AudioTest, WavNeverReportsCoverVendorOrGain) {
    ASSERT_TRUE(read(fixture("tagged-tone.wav")));
    EXPECT_EQ(reader.TrackTitle, QString::fromUtf8("Grüße – 日本の歌"));
    EXPECT_TRUE(reader.ImageFn.isEmpty());
    EXPECT_TRUE(reader.Vendor.isEmpty());
    EXPECT_TRUE(reader.TrackGain.isEmpty());
    EXPECT_EQ(reader.TagType, "INFOtags");
}

TEST_F(AudioTest, SummaryCopiesTheReadersValues) {
    TTagItem item;
    item.Filename = fixture("tagged-tone.ogg");
    ASSERT_TRUE(ReadAudioFileSummary(item)) << item.ErrorMsg2.toStdString();
    EXPECT_EQ(item.AudioType, "Ogg Vorbis Compressed Audio File");
    EXPECT_EQ(item.AudioType_num, 6);
    // Unlike DurationF, the summary's duration text has no leading pad space.
    EXPECT_EQ(item.Duration, "0:02 (2.00 seconds)");
    EXPECT_EQ(item.Duration_secs, 2);
    EXPECT_EQ(item.TrackTitle, QString::fromUtf8("Grüße – 日本の歌"));
    EXPECT_EQ(item.TrackGain, "-6.02 dB");
    EXPECT_NEAR(item.ReplayGainT, 0.5f, 0.001);
    // The album factor comes from a +3 dB album gain in the fixture, by the same 10^(dB/20) rule
    // as the track's -6.02 dB.
    EXPECT_NEAR(item.ReplayGainA, 1.4125f, 0.001);
    EXPECT_EQ(item.ImageType, "JPG");
    // ImageSize is the cover's byte count as text, and ImageFn points at an extracted copy whose
    // bytes equal the original JPEG.
    EXPECT_EQ(item.ImageSize, QString::number(readAll(fixture("cover.jpg")).size()));
    EXPECT_EQ(readAll(item.ImageFn), readAll(fixture("cover.jpg")));
    EXPECT_TRUE(item.ErrorMsg1.isEmpty());

    // For a missing file, ErrorMsg1 carries the fixed summary text and ErrorMsg2 the reader's own
    // detail, so both must be set.
    TTagItem missing;
    missing.Filename = testenv::path("nothing.flac");
    EXPECT_FALSE(ReadAudioFileSummary(missing));
    EXPECT_EQ(missing.ErrorMsg1, "Error reading audiofile");
    EXPECT_FALSE(missing.ErrorMsg2.isEmpty());
}
