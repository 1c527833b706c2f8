// Monkey's Audio files made by our test encoder (tests/support/ape_encoder.cpp): FFmpeg decodes
// them back to the very samples they were made from, with every frame's CRC checked, and our
// reader takes the stream facts from their headers.

#include "audio/tag_item.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/audio_capture.h"

#include <QProcess>

using namespace audiotest;

namespace {

// The file's audio as 16-bit PCM, decoded by ffmpeg; a CRC mismatch or any decoding error
// stops ffmpeg and leaves its error output non-empty.
QByteArray decodeToPcm(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-err_detect", "crccheck+explode", "-xerror",
                            "-i", path, "-f", "s16le", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << path.toStdString();
    EXPECT_EQ(ffmpeg.readAllStandardError(), "") << path.toStdString();
    return ffmpeg.readAllStandardOutput();
}

}  // namespace

TEST_F(AudioTest, MonkeysAudioFromOurEncoderDecodesBitExactAndReadsBack) {
    const struct {
        const char* file;
        const char* source;
        QStringList options;
        int channels;
        double seconds;
    } cases[] = {
        {"tone.ape", "sine=frequency=1000:duration=1", {}, 2, 1},
        {"mono.ape", "sine=frequency=1000:duration=1", {"-ac", "1"}, 1, 1},
        {"different-channels.ape", "aevalsrc=sin(1000*2*PI*t)|0.5*sin(440*2*PI*t):d=1", {}, 2, 1},
        {"silence.ape", "aevalsrc=0:d=0.5", {"-ac", "1"}, 1, 0.5},
        // Residuals far beyond the running mean: the escape to a 32-bit count.
        {"clicks-in-silence.ape", "aevalsrc=if(lt(mod(n\\,2000)\\,1)\\,1\\,0):d=1", {}, 2, 1},
        {"noise.ape", "aevalsrc=random(0)*2-1|random(1)*2-1:d=1", {}, 2, 1},
        // Full scale in opposite phase: a mean above 16 bits, coded in two parts.
        {"full-scale.ape", "aevalsrc=1-2*mod(n\\,2)|2*mod(n\\,2)-1:d=1", {}, 2, 1},
        // More than one frame of 294912 blocks, and a seek table to find the second.
        {"two-frames.ape", "sine=frequency=440:duration=8", {}, 2, 8},
        {"one-block.ape", "aevalsrc=0.5:d=1:n=1", {"-ac", "1", "-frames:a", "1"}, 1, 1 / 44100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = makeAudio(c.file, c.source, c.options);
        const QByteArray source = decodeToPcm(path + ".wav");
        ASSERT_FALSE(source.isEmpty());
        EXPECT_TRUE(decodeToPcm(path) == source) << "the decoded samples differ";

        ASSERT_TRUE(read(path)) << reader.ErrorMsg.toStdString();
        EXPECT_EQ(reader.AudioTypeF, "Monkey's Audio Lossless Audio File");
        EXPECT_EQ(reader.VersionF, "Version 3.99");
        EXPECT_EQ(reader.SampleRate, 44100);
        EXPECT_EQ(reader.Channels, c.channels);
        EXPECT_FLOAT_EQ(reader.Duration, float(source.size() / (2.0 * c.channels * 44100)));
        EXPECT_NEAR(reader.Duration, c.seconds, 0.001);
    }
}

TEST_F(AudioTest, MonkeysAudioSummaryFromOurEncoder) {
    TTagItem item;
    item.Filename = makeAudio("summary.ape", "sine=frequency=440:duration=2");
    ASSERT_TRUE(ReadAudioFileSummary(item)) << item.ErrorMsg2.toStdString();
    EXPECT_EQ(item.AudioType, "Monkey's Audio Lossless Audio File");
    EXPECT_EQ(item.Duration, "0:02 (2.00 seconds)");
    EXPECT_EQ(item.Duration_secs, 2);
    EXPECT_EQ(item.SampleRate.section(' ', 0, 1), "44100 hz");
    EXPECT_EQ(item.ChannelMode, "Stereo (2)");
    EXPECT_EQ(item.Version, "Version 3.99");
}
