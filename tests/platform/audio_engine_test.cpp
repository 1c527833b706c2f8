/*
 * Tests the audio engine's BASS-style API end to end against a private PulseAudio server. Each
 * test opens streams on generated audio files, plays them onto a null sink and records that sink's
 * monitor to check what was actually heard. The helpers convert a stream's byte counts to seconds,
 * poll with a timeout for states the engine's threads reach, and play a stream to its end while
 * recording. The AudioEngine fixture starts a server per test and initialises device 1 inside it;
 * tests outside the fixture start their own server, or none, to cover behaviour before init,
 * device listing and losing the server. Gapless hand-over is checked sample for sample: offsetOf
 * aligns a reference decode with the recording, and difference measures how far they differ.
 */
#include "platform/audio_engine.h"

#include "tests/support/audio_capture.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace {

using audiotest::makeAudio;
using audiotest::MonitorRecording;
using Creator = HSTREAM (*)(bool, const void*, uint64_t, uint64_t, uint32_t);

// The %1 takes the duration in seconds; the 44100 rate is what the frequency and length assertions
// below rely on.
const QString kTone = QStringLiteral("sine=frequency=1000:duration=%1:sample_rate=44100");

// Waits for a condition that the engine's threads bring about; false if it never comes.
bool waitFor(const std::function<bool()>& condition, int seconds = 30) {
    // The deadline is in milliseconds, and the loop polls every 5 ms, so with the default of 30
    // seconds a failing wait costs half a minute rather than hanging the suite.
    const QDeadlineTimer deadline(seconds * 1000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
    return true;
}

HSTREAM open(Creator creator, const QString& path) {
    // Opens the whole file from disk rather than memory (offset 0, length 0) and passes the path
    // as UTF-16, which is what BASS_UNICODE declares.
    return creator(false, path.utf16(), 0, 0, BASS_UNICODE);
}

// The conversion is the engine's own, so it follows each stream's rate and channel count rather
// than a fixed byte rate.
double seconds(HSTREAM stream, uint64_t bytes) { return BASS_ChannelBytes2Seconds(stream, bytes); }
double positionSeconds(HSTREAM stream) {
    return seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
}

bool stopped(HSTREAM stream) { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }

// Plays a stream to its end while its sink's monitor is recorded.
std::vector<int16_t> playThrough(HSTREAM stream, const QString& sink = "qor_null_1") {
    // The recording starts before play so that the first samples are captured.
    MonitorRecording recording(sink);
    EXPECT_TRUE(BASS_ChannelPlay(stream, false)) << BASS_ErrorGetCode();
    EXPECT_TRUE(waitFor([&] { return stopped(stream); }));
    QThread::msleep(100);  // the recorder's own latency
    return recording.stop();
}

class AudioEngine : public ::testing::Test {
protected:
    // The pulse_ member is built before SetUp runs and destroyed after TearDown, so the engine is
    // always initialised while a server exists and freed before that server goes away.
    void SetUp() override { ASSERT_TRUE(BASS_Init(1)) << BASS_ErrorGetCode(); }
    void TearDown() override { BASS_Free(); }

    PrivatePulseAudio pulse_;
};

TEST(AudioEngineWithoutOutput, ReportsItsVersionAndRefusesCallsBeforeInit) {
    // Only the upper 16 bits of each version are compared.
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
    EXPECT_EQ(BASS_FX_GetVersion() >> 16, 0x0204u);
    // No BASS_Init has happened in this test, so creation, volume and device calls fail. Handle 77
    // was never issued and is refused with BASS_ERROR_HANDLE.
    EXPECT_EQ(BASS_StreamCreateFile(false, "/nonexistent.mp3", 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), -1.0f);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_ChannelPlay(77, false));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    BASS_DEVICEINFO info;
    EXPECT_FALSE(BASS_GetDeviceInfo(1, &info));  // no sound server at all
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
    EXPECT_FALSE(BASS_Init(1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
}

TEST(AudioEngineDevices, AreTheSinksInTheServersOrderAndInitPlaysOnTheChosenOne) {
    // The expectations below rely on this server offering two sinks, qor_null_1 and qor_null_2,
    // listed as devices 1 and 2; device 3 does not exist.
    PrivatePulseAudio pulse(2);
    BASS_DEVICEINFO info;
    ASSERT_TRUE(BASS_GetDeviceInfo(1, &info));
    EXPECT_EQ(info.name, "QOR-null-1");
    EXPECT_EQ(info.driver, "qor_null_1");
    ASSERT_TRUE(BASS_GetDeviceInfo(2, &info));
    EXPECT_EQ(info.name, "QOR-null-2");
    EXPECT_FALSE(BASS_GetDeviceInfo(3, &info));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);

    ASSERT_TRUE(BASS_Init(2));
    EXPECT_FALSE(BASS_Init(2));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    const HSTREAM stream = open(BASS_FLAC_StreamCreateFile, makeAudio("tone.flac", kTone.arg(0.5)));
    ASSERT_NE(stream, 0u);
    // This recording of the first sink spans the whole playback on the second sink, so any sound
    // leaking onto device 1 would show up in it.
    MonitorRecording first(QStringLiteral("qor_null_1"));
    const std::vector<int16_t> second = playThrough(stream, QStringLiteral("qor_null_2"));
    EXPECT_GT(audiotest::rms(second, 0, second.size()), 1000);
    const std::vector<int16_t> silent = first.stop();
    // An end of zero for the loud span means the first sink's recording held nothing loud.
    EXPECT_EQ(audiotest::loudSpan(silent, 0).second, 0u);
    EXPECT_TRUE(BASS_Free());
}

struct Format {
    const char* file;
    QStringList encoder;
    Creator creator;
    uint32_t type;
};

// Lets gtest print a failing parameter as its file name instead of raw bytes.
void PrintTo(const Format& format, std::ostream* out) { *out << format.file; }

class EveryFormat : public AudioEngine, public ::testing::WithParamInterface<Format> {};

TEST_P(EveryFormat, PlaysItsAudio) {
    const Format& format = GetParam();
    const QString path = makeAudio(format.file, kTone.arg(0.6), format.encoder);
    const HSTREAM stream = open(format.creator, path);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.ctype, format.type);
    // The length check allows 10% of the 0.6 s tone; encoder delay and padding can shift it.
    EXPECT_NEAR(seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE)), 0.6, 0.06);

    const std::vector<int16_t> played = playThrough(stream);
    const auto [begin, end] = audiotest::loudSpan(played);
    // The heard tone is measured from the recording, so the tolerance also covers the sink's and
    // the recorder's timing.
    EXPECT_NEAR((end - begin) / 44100.0, 0.6, 0.08);
    // Trimming a tenth of the loud span at each end keeps the start and end edges out of the
    // zero-crossing frequency estimate.
    const size_t margin = (end - begin) / 10;
    EXPECT_NEAR(audiotest::crossingFrequency(played, begin + margin, end - margin), 1000, 15);
}

INSTANTIATE_TEST_SUITE_P(
    AudioEngine, EveryFormat,
    ::testing::Values(
        Format{"mpeg.mp3", {"-c:a", "libmp3lame"}, BASS_StreamCreateFile, BASS_CTYPE_STREAM_MP3},
        Format{"wma.wma", {"-c:a", "wmav2"}, BASS_WMA_StreamCreateFile, BASS_CTYPE_STREAM_WMA},
        Format{"flac.flac", {}, BASS_FLAC_StreamCreateFile, BASS_CTYPE_STREAM_FLAC},
        Format{"wave.wav", {}, BASS_StreamCreateFile, BASS_CTYPE_STREAM_WAV},
        Format{"vorbis.ogg", {"-c:a", "libvorbis"}, BASS_StreamCreateFile, BASS_CTYPE_STREAM_OGG},
        Format{"musepack.mpc", {}, BASS_MPC_StreamCreateFile, BASS_CTYPE_STREAM_MPC},
        Format{"adts.aac", {"-c:a", "aac"}, BASS_AAC_StreamCreateFile, BASS_CTYPE_STREAM_AAC},
        Format{"aac.m4a", {"-c:a", "aac"}, BASS_MP4_StreamCreateFile, BASS_CTYPE_STREAM_MP4},
        Format{"alac.m4a", {"-c:a", "alac"}, BASS_ALAC_StreamCreateFile, BASS_CTYPE_STREAM_ALAC},
        Format{"true-audio.tta", {}, BASS_TTA_StreamCreateFile, BASS_CTYPE_STREAM_TTA},
        Format{"wavpack.wv", {}, BASS_WV_StreamCreateFile, BASS_CTYPE_STREAM_WV},
        Format{"monkeys-audio.ape", {}, BASS_APE_StreamCreateFile, BASS_CTYPE_STREAM_APE}),
    [](const auto& test) {
        // gtest test names accept only letters, digits and underscores, so for example "mpeg.mp3"
        // becomes "mpeg_mp3" and "true-audio.tta" becomes "true_audio_tta".
        std::string name = test.param.file;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST_F(AudioEngine, CreatorsRefuseFilesThatAreNotTheirsOrCannotBeDecoded) {
    const QString corpus = QStringLiteral(QOR_SOURCE_DIR "/../shared/corpus/audio/");
    const QString flac = makeAudio("tone.flac", kTone.arg(0.2));
    const QString alac = makeAudio("alac.m4a", kTone.arg(0.2), {"-c:a", "alac"});
    // 4096 copies of one filler byte followed by text give a file that no decoder should accept as
    // MP3.
    const QString garbage =
        testenv::writeFile("garbage.mp3", QByteArray(4096, '\x5a').append("not audio"));
    // A sentinel that sends a case to the lenient branch: the creator may refuse the file with any
    // error, or accept it as long as playback then ends on its own.
    constexpr int kRefusedOrEnds = -2;  // refused with an error code, or plays and ends
    const struct {
        const char* what;
        Creator creator;
        QString path;
        int error;
    } cases[] = {
        {"missing file", BASS_StreamCreateFile, testenv::path("missing.mp3"), BASS_ERROR_FILEOPEN},
        {"empty file", BASS_StreamCreateFile, corpus + "emptyfile.mp3", BASS_ERROR_FILEOPEN},
        {"a folder", BASS_FLAC_StreamCreateFile, testenv::root(), BASS_ERROR_FILEOPEN},
        {"garbage", BASS_StreamCreateFile, garbage, BASS_ERROR_FILEFORM},
        {"FLAC to the MPEG creator", BASS_StreamCreateFile, flac, BASS_ERROR_FILEFORM},
        {"ALAC to the MP4 creator", BASS_MP4_StreamCreateFile, alac, BASS_ERROR_FILEFORM},
        {"a bare Monkey's Audio header", BASS_APE_StreamCreateFile, corpus + "mac-396.ape",
         kRefusedOrEnds},
        {"a bare Musepack header", BASS_MPC_StreamCreateFile, corpus + "sv8_header.mpc",
         kRefusedOrEnds},
    };
    // The error code is read straight after each open, before any other call can overwrite it.
    for (const auto& c : cases) {
        const HSTREAM stream = open(c.creator, c.path);
        if (c.error != kRefusedOrEnds) {
            EXPECT_EQ(stream, 0u) << c.what;
            EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.what;
        } else if (stream == 0) {
            EXPECT_NE(BASS_ErrorGetCode(), BASS_OK) << c.what;
        } else {
            EXPECT_TRUE(BASS_ChannelPlay(stream, false)) << c.what;
            EXPECT_TRUE(waitFor([&] { return stopped(stream); })) << c.what;
        }
    }
    // After the failures above, a successful open is expected to reset the error code to BASS_OK.
    EXPECT_NE(open(BASS_ALAC_StreamCreateFile, alac), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
    // Without BASS_UNICODE the path is passed as 8-bit characters, here UTF-8 bytes, and the
    // creator must still find the file.
    EXPECT_NE(BASS_FLAC_StreamCreateFile(false, flac.toUtf8().constData(), 0, 0, 0), 0u)
        << "a UTF-8 path without BASS_UNICODE";
}

TEST_F(AudioEngine, CountsBytesOfSixteenBitPcmAtTheStreamsOwnRate) {
    const HSTREAM stream =
        open(BASS_StreamCreateFile,
             makeAudio("mono-22k.wav", "sine=frequency=1000:duration=2:sample_rate=22050",
                       {"-ac", "1", "-ar", "22050"}));
    ASSERT_NE(stream, 0u);
    // Two seconds of mono 16-bit audio at 22050 Hz is 2 × 22050 samples × 2 bytes = 88200 bytes.
    // The engine reports this at the file's own rate, not a resampled one.
    EXPECT_EQ(BASS_ChannelGetLength(stream, BASS_POS_BYTE), 2u * 22050 * 2);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 0u);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(stream, 22050 * 2), 1.0);
    // Half a second is 11025 samples × 2 bytes = 22050 bytes.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(stream, 0.5), 22050u);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    // Pausing a stream that was never played is refused with BASS_ERROR_NOPLAY.
    EXPECT_FALSE(BASS_ChannelPause(stream));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    // Three seconds lies past the two-second end, so the seek is refused.
    EXPECT_FALSE(BASS_ChannelSetPosition(stream, 3u * 22050 * 2, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);

    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // Waiting to see the stream playing first shows it actually ran before it stopped.
    EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING; }));
    EXPECT_TRUE(waitFor([&] { return stopped(stream); }));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 2u * 22050 * 2)
        << "a stream that has played its last sample stands at its end";
}

TEST_F(AudioEngine, TheVolumeEffectMultipliesTheSamples) {
    const QString path = makeAudio("tone.wav", kTone.arg(1));
    std::vector<double> levels;
    // The same file is played at full and half volume. The loop ends by comparing the two RMS
    // levels, whose ratio must be 0.5.
    for (const float factor : {1.0f, 0.5f}) {
        const HSTREAM stream = open(BASS_StreamCreateFile, path);
        const HFX effect = BASS_ChannelSetFX(stream, BASS_FX_BFX_VOLUME, 0);
        ASSERT_NE(effect, 0u);
        const BASS_BFX_VOLUME volume{0, factor};
        ASSERT_TRUE(BASS_FXSetParameters(effect, &volume));
        const std::vector<int16_t> played = playThrough(stream);
        const auto [begin, end] = audiotest::loudSpan(played);
        // One second of tone should give more than 40000 loud samples, which leaves room to drop
        // 2000 at each end before measuring.
        ASSERT_GT(end - begin, 40000u);
        levels.push_back(audiotest::rms(played, begin + 2000, end - 2000));
        EXPECT_TRUE(BASS_ChannelRemoveFX(stream, effect));
        // Once removed, the effect handle is dead, so setting its parameters fails with
        // BASS_ERROR_HANDLE.
        EXPECT_FALSE(BASS_FXSetParameters(effect, &volume));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
    EXPECT_NEAR(levels[1] / levels[0], 0.5, 0.01) << levels[0] << " " << levels[1];
    // Handle 1 with this effect type is expected to yield no effect handle.
    EXPECT_EQ(BASS_ChannelSetFX(1, 0x10001, 0), 0u);
}

TEST_F(AudioEngine, PauseHoldsThePositionAndSilenceFollowsPauseAndStop) {
    const HSTREAM stream = open(BASS_StreamCreateFile, makeAudio("tone.wav", kTone.arg(4)));
    MonitorRecording recording;
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(waitFor([&] { return positionSeconds(stream) > 0.5; }));
    ASSERT_TRUE(BASS_ChannelPause(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    const uint64_t held = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    // The 600 ms wait checks that the paused position does not move.
    QThread::msleep(600);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held);
    const std::vector<int16_t> played = recording.stop();
    const auto [begin, end] = audiotest::loudSpan(played);
    // Of the 600 ms recorded after the pause, more than 0.4 s, or 17640 samples, must be silent,
    // so at most 0.2 s was heard after it.
    EXPECT_GT(played.size() - end, size_t(44100 * 0.4)) << "more than 0.2 s heard after the pause";
    // The loud span should match the position held at the pause, within 0.1 s.
    EXPECT_NEAR((end - begin) / 44100.0, seconds(stream, held), 0.1);

    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // Play without restart resumes from the held position, so the position soon passes it rather
    // than returning to zero.
    EXPECT_TRUE(waitFor([&] { return BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > held; }));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    // This recording starts while the stream is still playing, so the stop and what follows it are
    // both captured.
    MonitorRecording untilStopped;
    ASSERT_TRUE(BASS_ChannelStop(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    QThread::msleep(600);
    const std::vector<int16_t> tail = untilStopped.stop();
    EXPECT_GT(tail.size() - audiotest::loudSpan(tail).second, size_t(44100 * 0.4))
        << "more than 0.2 s heard after the stop";
}

TEST_F(AudioEngine, SettingThePositionMovesPlaybackThere) {
    // Three seconds at 440 Hz, then one at 1 kHz.
    const HSTREAM stream = open(
        BASS_FLAC_StreamCreateFile,
        makeAudio("two-tones.flac",
                  "sine=frequency=440:duration=3:sample_rate=44100[a];"
                  "sine=frequency=1000:duration=1:sample_rate=44100[b];[a][b]concat=n=2:v=0:a=1"));
    ASSERT_NE(stream, 0u);
    MonitorRecording recording;
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(waitFor([&] { return positionSeconds(stream) > 0.2; }));
    // For the four-second file, three quarters of its length is the start of the last second, the
    // 1 kHz tone.
    const uint64_t target = BASS_ChannelGetLength(stream, BASS_POS_BYTE) / 4 * 3;
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE));
    // Right after the seek, the reported position already stands at the target or beyond it.
    EXPECT_GE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), target);
    EXPECT_TRUE(waitFor([&] { return stopped(stream); }));
    QThread::msleep(100);
    const std::vector<int16_t> played = recording.stop();

    // Each loud 441-sample window counts as 0.01 s, one hundredth of a second at 44100 Hz. Quiet
    // windows (RMS below 1000) are skipped, and windows below 700 Hz are counted as the 440 Hz
    // tone.
    double low = 0, high = 0;  // seconds heard of each tone
    for (size_t at = 0; at + 441 <= played.size(); at += 441) {
        if (audiotest::rms(played, at, at + 441) < 1000) continue;
        const double frequency = audiotest::crossingFrequency(played, at, at + 441);
        (frequency < 700 ? low : high) += 0.01;
    }
    // Only the 440 Hz tone heard before the seek (at least 0.2 s) should count as low, and the
    // full last second as high.
    EXPECT_LT(low, 1.0);
    EXPECT_NEAR(high, 1.0, 0.1);
}

// A tone of 997 Hz cut into two files at a sample in the middle of a period.
const QString kCutTone = QStringLiteral("sine=frequency=997:duration=4:sample_rate=44100,atrim=%1");

// The largest difference between played from offset on and expected, over expected's samples
// [begin, end) (every step-th).
int difference(const std::vector<int16_t>& played, std::ptrdiff_t offset,
               const std::vector<int16_t>& expected, std::ptrdiff_t begin, std::ptrdiff_t end,
               int step = 1) {
    // The caller must keep offset + i inside played for every i visited; the test asserts this
    // before it calls with a window past the joint.
    int worst = 0;
    for (std::ptrdiff_t i = begin; i < end; i += step)
        worst = std::max(worst, std::abs(played[size_t(offset + i)] - expected[size_t(i)]));
    return worst;
}

// Where expected's sound lies in played: the offset that matches the tenth of a second before
// the joint best. Both start with silence.
std::ptrdiff_t offsetOf(const std::vector<int16_t>& played, const std::vector<int16_t>& expected,
                        std::ptrdiff_t joint) {
    // The coarse guess aligns the starts of the two loud spans. The fine search then tries offsets
    // within 1000 samples on either side, never below zero.
    const auto coarse = std::ptrdiff_t(audiotest::loudSpan(played).first) -
                        std::ptrdiff_t(audiotest::loudSpan(expected).first);
    std::ptrdiff_t best = coarse;
    int bestDifference = INT_MAX;
    for (std::ptrdiff_t offset = std::max<std::ptrdiff_t>(coarse - 1000, 0);
         offset < coarse + 1000 && offset + joint < std::ptrdiff_t(played.size()); ++offset) {
        // The window is the 4410 samples (0.1 s) before the joint, sampling every 7th one to save
        // time. If no offset is tried, coarse is returned as is.
        const int worst = difference(played, offset, expected, joint - 4410, joint, 7);
        // The strict comparison keeps the earliest offset among equal matches.
        if (worst < bestDifference) std::tie(best, bestDifference) = std::tuple(offset, worst);
    }
    return best;
}

TEST_F(AudioEngine, ANextStreamFollowsTheLastSampleWithoutAGap) {
    const struct {
        const char* first;
        Creator openFirst;
        QStringList firstEncoder;
        const char* second;
        Creator openSecond;
        QStringList secondEncoder;
    } cases[] = {
        {"a.flac", BASS_FLAC_StreamCreateFile, {}, "b.flac", BASS_FLAC_StreamCreateFile, {}},
        {"a.mp3", BASS_StreamCreateFile, {}, "b.mp3", BASS_StreamCreateFile, {}},
        {"a.m4a",
         BASS_MP4_StreamCreateFile,
         {"-c:a", "aac"},
         "b.m4a",
         BASS_MP4_StreamCreateFile,
         {"-c:a", "aac"}},
        {"c.flac",
         BASS_FLAC_StreamCreateFile,
         {},
         "c48k.mp3",
         BASS_StreamCreateFile,
         {"-ar", "48000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        // The cut falls 88237 samples in, just over two seconds at 44100 Hz. The first file ends
        // at that sample and the second starts there.
        const int cut = 88237;
        const QString firstPath = makeAudio(
            c.first, kCutTone.arg(QStringLiteral("end_sample=%1").arg(cut)), c.firstEncoder);
        const QString secondPath = makeAudio(
            c.second, kCutTone.arg(QStringLiteral("start_sample=%1").arg(cut)), c.secondEncoder);
        const HSTREAM first = open(c.openFirst, firstPath);
        const HSTREAM second = open(c.openSecond, secondPath);
        ASSERT_NE(first, 0u);
        ASSERT_NE(second, 0u);
        MonitorRecording recording;
        ASSERT_TRUE(recording.waitForSamples(4410)) << "the recorder runs before play starts";
        ASSERT_TRUE(BASS_ChannelPlay(first, false));
        // The next stream is set after the first has started, so it is attached to a stream that
        // is already playing.
        ASSERT_TRUE(QOR_ChannelSetNext(first, second));
        EXPECT_TRUE(waitFor([&] { return stopped(first); }));
        // When the first stream reports stopped, the second must already be playing and less than
        // 0.3 s in, which shows the hand-over was immediate.
        EXPECT_EQ(BASS_ChannelIsActive(second), BASS_ACTIVE_PLAYING);
        EXPECT_LT(positionSeconds(second), 0.3);
        BASS_CHANNELINFO info;
        ASSERT_TRUE(BASS_ChannelGetInfo(second, &info));
        // In the last case the second file is encoded at 48000 Hz, yet it reports 44100 Hz.
        EXPECT_EQ(info.freq, 44100u) << "converted to the rate of the stream it follows";
        // The length is read before the first stream is freed, because the handle is dead
        // afterwards. Four bytes per frame turns bytes into frames.
        const size_t firstFrames = BASS_ChannelGetLength(first, BASS_POS_BYTE) / 4;
        EXPECT_TRUE(BASS_StreamFree(first)) << "the hand-over is done: the second plays on";
        EXPECT_TRUE(waitFor([&] { return stopped(second); }));
        const size_t secondFrames = BASS_ChannelGetLength(second, BASS_POS_BYTE) / 4;
        QThread::msleep(100);
        const std::vector<int16_t> played = recording.stop();
        BASS_StreamFree(second);

        // What the sink played around the joint is the two files' audio back to back, as
        // long as each states (its encoder's delay and padding left out), sample for sample.
        std::vector<int16_t> expected = audiotest::decodedByFfmpeg(firstPath, firstFrames);
        // The reference decode of the first file should be within 8 samples of the cut.
        EXPECT_NEAR(double(expected.size()), cut, 8) << "the first file's length";
        const std::vector<int16_t> rest = audiotest::decodedByFfmpeg(secondPath, secondFrames);
        expected.insert(expected.end(), rest.begin(), rest.end());
        // The joint is the index in expected of the second file's first sample.
        const auto joint = std::ptrdiff_t(firstFrames);
        const std::ptrdiff_t offset = offsetOf(played, expected, joint);
        // These two checks keep the ±4410-sample window inside the recording before difference
        // reads it.
        ASSERT_GE(offset + joint - 4410, 0);
        ASSERT_LE(offset + joint + 4410, std::ptrdiff_t(played.size()));
        // Over 0.1 s on each side of the joint, no played sample may differ from the reference by
        // more than 4.
        EXPECT_LE(difference(played, offset, expected, joint - 4410, joint + 4410), 4)
            << "the largest difference in the 0.2 s around the joint";
    }
}

TEST_F(AudioEngine, ANextStreamTakenBackOrFreedDoesNotPlay) {
    const QString path = makeAudio("short.flac", kTone.arg(0.5));
    for (const bool freeIt : {false, true}) {
        const HSTREAM first = open(BASS_FLAC_StreamCreateFile, path);
        const HSTREAM second = open(BASS_FLAC_StreamCreateFile, path);
        // A stream cannot be set as its own next.
        EXPECT_FALSE(QOR_ChannelSetNext(first, first));
        ASSERT_TRUE(QOR_ChannelSetNext(first, second));
        if (freeIt)
            ASSERT_TRUE(BASS_StreamFree(second));
        else
            ASSERT_TRUE(QOR_ChannelSetNext(first, 0));
        ASSERT_TRUE(BASS_ChannelPlay(first, false));
        EXPECT_TRUE(waitFor([&] { return stopped(first); }));
        // A freed second stream is an unknown handle, so its position reads as -1. A second stream
        // that was taken back was never played and still stands at 0.
        EXPECT_EQ(BASS_ChannelGetPosition(second, BASS_POS_BYTE), freeIt ? uint64_t(-1) : 0u);
        BASS_StreamFree(first);
        BASS_StreamFree(second);
    }
}

TEST_F(AudioEngine, TheMasterLevelIsTheSinksVolume) {
    ASSERT_TRUE(BASS_SetVolume(0.3f));
    EXPECT_NEAR(BASS_GetVolume(), 0.3f, 0.0001f);
    EXPECT_TRUE(waitFor([&] {
        // A volume of 0.3 should show up in pactl's output for the sink as " 30% ".
        return pulse_.run("pactl", {"get-sink-volume", "qor_null_1"}).contains(" 30% ");
    }));
    // The change is made outside the engine, and the engine's reported volume must follow it.
    pulse_.run("pactl", {"set-sink-volume", "qor_null_1", "45%"});
    EXPECT_TRUE(waitFor([] { return std::abs(BASS_GetVolume() - 0.45f) < 0.001f; }))
        << BASS_GetVolume();
    // A volume of 1.5 is refused with BASS_ERROR_ILLPARAM.
    EXPECT_FALSE(BASS_SetVolume(1.5f));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

TEST_F(AudioEngine, TheSpectrumOfAOneKilohertzTonePeaksAtBin93) {
    const HSTREAM stream = open(BASS_StreamCreateFile, makeAudio("tone.wav", kTone.arg(3)));
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(waitFor([&] { return positionSeconds(stream) > 0.3; }));
    std::vector<float> magnitudes(2048);
    // A 4096-point FFT gives 2048 magnitudes, 8192 bytes. Each bin spans 44100 / 4096 ≈ 10.77 Hz,
    // so 1000 Hz falls at about 92.9 and peaks in bin 93.
    ASSERT_EQ(BASS_ChannelGetData(stream, magnitudes.data(), BASS_DATA_FFT4096), 8192);
    const auto peak = std::max_element(magnitudes.begin(), magnitudes.end());
    EXPECT_EQ(peak - magnitudes.begin(), 93);
    EXPECT_GT(*peak, 0.05f);  // the source's amplitude is 0.125
}

TEST_F(AudioEngine, AFileThatGoesAwayWhilePlayingEndsTheStreamCleanly) {
    // The file is either cut to 20000 bytes or deleted after 0.2 s of playback. In both cases the
    // stream must end on its own and still be freeable.
    for (const bool truncate : {false, true}) {
        const QString path = makeAudio("tone.flac", kTone.arg(3));
        const HSTREAM stream = open(BASS_FLAC_StreamCreateFile, path);
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        ASSERT_TRUE(waitFor([&] { return positionSeconds(stream) > 0.2; }));
        if (truncate)
            ASSERT_TRUE(QFile::resize(path, 20000));
        else
            ASSERT_TRUE(QFile::remove(path));
        EXPECT_TRUE(waitFor([&] { return stopped(stream); })) << truncate;
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
}

TEST_F(AudioEngine, AFreedOrUnknownHandleGivesAnErrorCode) {
    const HSTREAM stream = open(BASS_StreamCreateFile, makeAudio("tone.wav", kTone.arg(1)));
    // The effect is attached before the stream is freed, so it can be used below as an effect
    // handle that belonged to a freed stream.
    const HFX effect = BASS_ChannelSetFX(stream, BASS_FX_BFX_VOLUME, 0);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(BASS_StreamFree(stream));
    BASS_CHANNELINFO info;
    BASS_BFX_VOLUME volume;
    float data[2048];
    // The first handle was freed; the second is expected to be unknown to the engine. Each call
    // must fail with BASS_ERROR_HANDLE.
    for (const uint32_t handle : {stream, 0x7fff1234u}) {
        // Each lambda turns its call's result into a bool that is true on success: a nonzero
        // state, a position other than -1, non-negative seconds, and so on.
        const std::function<bool()> calls[] = {
            [&] { return BASS_StreamFree(handle); },
            [&] { return BASS_ChannelPlay(handle, false); },
            [&] { return BASS_ChannelPause(handle); },
            [&] { return BASS_ChannelStop(handle); },
            [&] { return BASS_ChannelIsActive(handle) != 0; },
            [&] { return BASS_ChannelGetInfo(handle, &info); },
            [&] { return BASS_ChannelGetPosition(handle, 0) != uint64_t(-1); },
            [&] { return BASS_ChannelGetLength(handle, 0) != uint64_t(-1); },
            [&] { return BASS_ChannelSetPosition(handle, 0, 0); },
            [&] { return BASS_ChannelBytes2Seconds(handle, 4) >= 0; },
            [&] { return BASS_ChannelSeconds2Bytes(handle, 1) != uint64_t(-1); },
            [&] { return BASS_ChannelSetFX(handle, BASS_FX_BFX_VOLUME, 0) != 0; },
            [&] { return BASS_ChannelRemoveFX(handle, effect); },
            [&] { return BASS_FXGetParameters(handle == stream ? effect : handle, &volume); },
            [&] { return BASS_ChannelGetData(handle, data, BASS_DATA_FFT4096) != -1; },
        };
        for (size_t i = 0; i < std::size(calls); ++i) {
            EXPECT_FALSE(calls[i]()) << "call " << i;
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE) << "call " << i;
        }
    }
}

TEST(AudioEngineServer, GoingAwayFailsCallsWithoutHangingAndInitWorksOnceItIsBack) {
    auto pulse = std::make_unique<PrivatePulseAudio>();
    ASSERT_TRUE(BASS_Init(1));
    const QString path = makeAudio("tone.wav", kTone.arg(5));
    const HSTREAM stream = open(BASS_StreamCreateFile, path);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(waitFor([&] { return positionSeconds(stream) > 0.2; }));

    // Destroying the server under a playing stream must stop the stream. Later calls fail with
    // BASS_ERROR_DRIVER rather than block.
    pulse.reset();
    EXPECT_TRUE(waitFor([&] { return stopped(stream); }));
    EXPECT_FALSE(BASS_ChannelPlay(stream, false));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
    EXPECT_FALSE(BASS_SetVolume(0.5f));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), -1.0f);
    EXPECT_FALSE(BASS_Init(1)) << "no server to connect to";

    // With a new server, init works again, but handles from the lost output stay invalid. The file
    // must be opened again to play.
    pulse = std::make_unique<PrivatePulseAudio>();
    ASSERT_TRUE(BASS_Init(1)) << BASS_ErrorGetCode();
    EXPECT_FALSE(BASS_ChannelPlay(stream, false)) << "streams of the lost output are gone";
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    const HSTREAM again = open(BASS_StreamCreateFile, path);
    const std::vector<int16_t> played = playThrough(again);
    EXPECT_GT(audiotest::rms(played, 0, played.size()), 1000);
    EXPECT_TRUE(BASS_Free());
}

}  // namespace
