// The player on the real engine: a private PulseAudio daemon with two null sinks, the real data
// server and a collection of tone tracks.
#include "data/data_module.h"
#include "data/file_utils.h"
#include "options/program_options.h"
#include "tests/app/player_fixture.h"
#include "tests/support/audio_capture.h"
#include "tests/support/dataserver_process.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

class Player : public PlayerFixture {};

// What a sink played: its recording, started before play starts, over half a second.
std::vector<int16_t> heard(audiotest::MonitorRecording& recording) {
    // 44100 / 2 is 22050 samples, half a second at 44.1 kHz; if they never arrive the check fails
    // and stop returns what was recorded.
    EXPECT_TRUE(recording.waitForSamples(44100 / 2));
    return recording.stop();
}

double frequencyHeard(audiotest::MonitorRecording& recording) {
    const std::vector<int16_t> samples = heard(recording);
    // The frequency is measured only over the loud span, so silence before play starts does not
    // lower it.
    const auto [begin, end] = audiotest::loudSpan(samples);
    return audiotest::crossingFrequency(samples, begin, end);
}

double rmsHeard(audiotest::MonitorRecording& recording) {
    const std::vector<int16_t> samples = heard(recording);
    const auto [begin, end] = audiotest::loudSpan(samples);
    // The first quarter of the loud span is skipped, so only the later, steady part of the tone is
    // measured.
    return audiotest::rms(samples, begin + (end - begin) / 4, end);
}

QString sinkVolume(const PrivatePulseAudio& pulse) {
    // pactl prints the sink's volume as text with percentages, which the tests search for values
    // such as "60%".
    return pulse.run(QStringLiteral("pactl"), {"get-sink-volume", "qor_null_1"});
}

}  // namespace

TEST_F(Player, PlaysARowWithItsToneAndShowsIt) {
    // Row 1 is the 1000 Hz tone, so hearing about 1000 Hz shows the right row played.
    start({tone(440), tone(1000)});
    audiotest::MonitorRecording recording;
    player.PlayTheTrack(1);
    ASSERT_EQ(player.GetPlayState(), 3);
    EXPECT_NEAR(frequencyHeard(recording), 1000, 20);
    EXPECT_EQ(player.CurrentIndex, 1);
    EXPECT_EQ(playlist.stateIcon(1), PlaylistModel::PlayingIcon);
    EXPECT_EQ(playlist.iconRow(), 1);
    EXPECT_EQ(player.display().PlayStatus, "Playing");
    EXPECT_EQ(player.display().AudioPicture, "fla-16.gif");
    EXPECT_FALSE(player.display().AudioInfo.isEmpty());
    EXPECT_EQ(player.display().TrackTitle, "Tone 1000 Hz");
    EXPECT_TRUE(player.display().StopEnabled);
    EXPECT_TRUE(player.timPlay.isActive());

    // After StopPlayTheTrack(true) the row, icon, audio info and tick timer are all reset, and no
    // message was shown.
    player.StopPlayTheTrack(true);
    EXPECT_EQ(player.GetPlayState(), 1);
    EXPECT_EQ(playlist.iconRow(), -1);
    EXPECT_EQ(player.CurrentIndex, -1);
    EXPECT_EQ(player.display().PlayStatus, "Stopped");
    EXPECT_EQ(player.display().AudioInfo, "");
    EXPECT_FALSE(player.display().StopEnabled);
    EXPECT_FALSE(player.timPlay.isActive());
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(Player, RegistersAPlayOnceEnoughWasHeard) {
    // Positions are in seconds. With the Last.fm rules a 29 s track does not count. Without them a
    // play counts at half the track, 14.5 s of 29 s, so 14 is early and 15 due, or at four minutes
    // for the 600 s track, where 240 comes long before half, 300.
    const struct {
        bool lastFmRules;
        int seconds;
        double notYet;  // a position where the play is not registered yet
        double due;     // a position where it is (0: never)
    } cases[] = {
        {true, 29, 14, 0},       // too short for the Last.fm rules
        {false, 29, 14, 15},     // half of 29 s is 14.5
        {false, 600, 239, 240},  // four minutes, long before half the track
    };
    start({tone(440, 29), tone(550, 600)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        ProgramOptions.UseLastFmRules = c.lastFmRules;
        // Row 0 is the 29 s tone and row 1 the 600 s one.
        const int row = c.seconds == 29 ? 0 : 1;
        const int trackID = collection.trackIDs[row];
        const int before = playCount(trackID);
        player.PlayTheTrack(row);
        seekTo(c.notYet);
        // The tick is driven by hand after each seek, so registration is checked at exactly the
        // positions given.
        player.timPlayTimer();
        EXPECT_EQ(playCount(trackID), before);
        // A track that does not count is taken to its last second, 28 of 29, to show even its end
        // does not register it.
        seekTo(c.due ? c.due : c.seconds - 1);
        player.timPlayTimer();
        EXPECT_EQ(playCount(trackID), before + (c.due ? 1 : 0));
        EXPECT_EQ(player.PlayCountDone, c.due != 0);
        // Once counted, PlayCountDone is set and a further tick adds nothing.
        player.timPlayTimer();
        EXPECT_EQ(playCount(trackID), before + (c.due ? 1 : 0)) << "registered twice";
        player.StopPlayTheTrack(false);
    }
}

TEST_F(Player, IntroPlayStartsAtItsStartAndEndsAfterItsSeconds) {
    start({tone(440, 60)});
    // The intro runs from 30 s for 15 s, to 45 s; the test expects 45.2 s still within it and 46 s
    // past it.
    ProgramOptions.IntroPlayStart = 30;
    ProgramOptions.IntroPlaySeconds = 15;
    player.btnIntroPlayClick();
    player.PlayTheTrack(0);
    // Play starts at the intro start, allowing a tenth of a second below 30 in the reported
    // position.
    EXPECT_GE(position(), 29.9);
    seekTo(45.2);
    player.timPlayTimer();
    EXPECT_EQ(player.GetPlayState(), 3) << "0:45 is still within the intro";
    seekTo(46);
    player.timPlayTimer();
    EXPECT_EQ(player.GetPlayState(), 1);
    EXPECT_EQ(player.CurrentIndex, -1);
}

TEST_F(Player, TheEndOfTheLastTrackStopsOrGoesBackToTheFirstRow) {
    start({tone(440, 2), tone(660, 2)});
    // Counts how often the player falls back to its idle view.
    QSignalSpy idle(&player, &PlayerController::showIdleView);
    for (bool continueOn : {false, true}) {
        SCOPED_TRACE(continueOn);
        idle.clear();
        player.ContinueOn = continueOn;
        // Row 1 is the last row, so its end either stops play or, with ContinueOn, wraps to row 0
        // and plays on.
        player.PlayIndex = 1;
        player.PlayTheTrack(1);
        // After the stream ends, one tick moves on to what comes next.
        playToTheEnd();
        player.timPlayTimer();
        EXPECT_EQ(player.CurrentIndex, continueOn ? 0 : -1);
        EXPECT_EQ(player.GetPlayState(), continueOn ? 3 : 1);
        EXPECT_EQ(idle.count(), continueOn ? 0 : 1);
    }
}

TEST_F(Player, NextAndPreviousAlwaysWrapAround) {
    start({tone(440), tone(550), tone(660)});
    player.btnPlayNextClick();
    EXPECT_EQ(player.GetPlayState(), 1) << "next without a track does nothing";
    player.PlayIndex = 2;
    player.PlayTheTrack(2);
    // From the last row next goes to row 0, and previous from row 0 back to row 2.
    player.btnPlayNextClick();
    EXPECT_EQ(player.CurrentIndex, 0);
    player.btnPlayprevClick();
    EXPECT_EQ(player.CurrentIndex, 2);
    // After btnRepeatClick, next plays row 2 again instead of moving on.
    player.btnRepeatClick();
    player.btnPlayNextClick();
    EXPECT_EQ(player.CurrentIndex, 2) << "repeat plays the same row again";
}

TEST_F(Player, PlayAllWithSeveralRowsSelectedPlaysOnlyThoseInRowOrder) {
    start({tone(440, 2), tone(550, 2), tone(660, 2), tone(770, 2), tone(880, 2)});
    // Rows are selected out of order: 3, then 1, then 4.
    select({3, 1, 4});
    player.btnPlayAllClick();
    EXPECT_EQ(player.PlayMode, 1);
    // SelectionList holds the rows sorted, 1, 3, 4; SelectionSeconds is three 2 s tones, 6, and
    // the track count shows the 3 selected rows while they play.
    EXPECT_EQ(player.SelectionList, (QList<quint16>{1, 3, 4}));
    EXPECT_EQ(player.SelectionSeconds, 6);
    EXPECT_EQ(player.display().TracksInPlaylist, "3");
    QList<int> played{player.CurrentIndex};
    // Play starts on row 1; two ends then move to rows 3 and 4, skipping the unselected rows.
    for (int i = 0; i < 2; ++i) {
        playToTheEnd();
        player.timPlayTimer();
        played.append(player.CurrentIndex);
    }
    EXPECT_EQ(played, (QList<int>{1, 3, 4}));
    EXPECT_EQ(SelectedRows(selection), (QList<int>{1, 3, 4}));
    // Stopping ends selection play: the list and the selection are cleared and the count shows all
    // 5 rows again.
    player.btnStopPlayClick();
    EXPECT_TRUE(player.SelectionList.isEmpty());
    EXPECT_FALSE(selection.hasSelection());
    EXPECT_EQ(player.display().TracksInPlaylist, "5");
}

TEST_F(Player, AStoredLengthThatDiffersIsCorrectedInTheRowAndTheTotal) {
    playerfixture::ToneTrack wrong = tone(440, 5);
    // The collection claims 100 s for a 5 s tone, so the total before play is 100 + 7 = 107.
    wrong.storedLength = 100;
    start({wrong, tone(550, 7)});
    EXPECT_EQ(playlist.TotalSeconds(), 107);
    // Playing the row corrects it to its real 5 s and the total to 5 + 7 = 12, in the model and on
    // the display.
    player.PlayTheTrack(0);
    EXPECT_EQ(playlist.item(0).TrackSec, 5);
    EXPECT_EQ(playlist.data(playlist.index(0, PlaylistModel::TimeColumn), Qt::DisplayRole),
              SecondsToTimeText(5));
    EXPECT_EQ(playlist.TotalSeconds(), 12);
    EXPECT_EQ(player.display().TotalTime, SecondsToTimeText(12));
}

TEST_F(Player, AppleLosslessInAnMp4FilePlaysThroughTheFallback) {
    // A 700 Hz tone encoded with the alac codec into an .m4a file.
    start({{"alac.m4a", 700, 5, -1, {"-c:a", "alac"}}});
    audiotest::MonitorRecording recording;
    player.PlayTheTrack(0);
    // If play fails, the first message shown is printed with the failure.
    ASSERT_EQ(player.GetPlayState(), 3) << messages.shown.value(0).body.toStdString();
    BASS_CHANNELINFO info;
    // The stream's channel info shows it was decoded as ALAC.
    ASSERT_TRUE(BASS_ChannelGetInfo(player.CurrentStream, &info));
    EXPECT_EQ(info.ctype, BASS_CTYPE_STREAM_ALAC);
    EXPECT_EQ(player.display().AudioPicture, "m4a-16.gif");
    EXPECT_NEAR(frequencyHeard(recording), 700, 20);
}

TEST_F(Player, ReplayGainScalesTheSoundAndMarksTheRow) {
    // Row 0 has only a track gain; row 1 also has an album gain twice as low.
    start({{"track.flac", 440, 10, -1, {"-metadata", "REPLAYGAIN_TRACK_GAIN=-6.02 dB"}},
           {"album.flac",
            440,
            10,
            -1,
            {"-metadata", "REPLAYGAIN_TRACK_GAIN=-6.02 dB", "-metadata",
             "REPLAYGAIN_ALBUM_GAIN=-12.04 dB"}}});
    // Played once without ReplayGain to get the level the gained play is compared to.
    ProgramOptions.UseReplayGain = false;
    audiotest::MonitorRecording withoutGain;
    player.PlayTheTrack(0);
    EXPECT_EQ(playlist.stateIcon(0), PlaylistModel::PlayingIcon);
    const double plain = rmsHeard(withoutGain);
    player.StopPlayTheTrack(false);

    ProgramOptions.UseReplayGain = true;
    ProgramOptions.AlwaysUseTrackGain = false;
    audiotest::MonitorRecording withGain;
    player.PlayTheTrack(0);
    EXPECT_EQ(playlist.stateIcon(0), PlaylistModel::ReplayGainIcon);
    // -6.02 dB is a factor of 10^(-6.02/20), about 0.5, so the measured level halves; 0.03 leaves
    // room for measuring.
    EXPECT_NEAR(rmsHeard(withGain) / plain, 0.5, 0.03);
    player.StopPlayTheTrack(false);

    const struct {
        bool alwaysTrackGain;
        float factor;
    } cases[] = {{false, 0.25f}, {true, 0.5f}};
    // For row 1 the album gain, -12.04 dB or 0.25, is used unless AlwaysUseTrackGain picks the
    // track gain, 0.5; the factor is read back from the volume effect on the stream.
    for (const auto& c : cases) {
        ProgramOptions.AlwaysUseTrackGain = c.alwaysTrackGain;
        player.PlayTheTrack(1);
        BASS_BFX_VOLUME parameters;
        ASSERT_TRUE(BASS_FXGetParameters(player.ReplayGainFX, &parameters));
        EXPECT_NEAR(parameters.fVolume, c.factor, 0.001) << c.alwaysTrackGain;
        player.StopPlayTheTrack(false);
    }
}

TEST_F(Player, ThePreampAndTheClippingGuardShapeTheGain) {
    // Row 0 has +6.02 dB and a peak tag of 0.9 on a quiet tone; row 1 has no gain tags; row 2 has
    // the same tags but is scaled by 0.9 × 8, so its samples really peak at 0.9.
    start({{"loud.flac",
            440,
            10,
            -1,
            {"-metadata", "REPLAYGAIN_TRACK_GAIN=+6.02 dB", "-metadata",
             "REPLAYGAIN_TRACK_PEAK=0.900000"}},
           tone(880, 10),
           {"peak.flac",
            440,
            10,
            -1,
            {"-metadata", "REPLAYGAIN_TRACK_GAIN=+6.02 dB", "-metadata",
             "REPLAYGAIN_TRACK_PEAK=0.900000"},
            0.9 * 8}});  // the sine source's own amplitude is 1/8
    ProgramOptions.UseReplayGain = true;
    ProgramOptions.AlwaysUseTrackGain = false;
    // +6.02 dB is 2.0; the guard limits it so the 0.9 peak reaches full scale, 1/0.9 ≈ 1.111, even
    // with a 3 dB preamp; the preamp alone gives 2 × 10^(3/20) ≈ 2.825, and -6 dB gives 2 × 0.501
    // ≈ 1.002, the -9 dB fallback unused. Row 1 with fallback -6 gets 10^(-6/20) ≈ 0.501, and with
    // fallback 0 no effect at all.
    const struct {
        int row;
        bool preventClipping;
        int preampDb;
        int fallbackDb;
        float factor;  // 0: no gain at all
    } cases[] = {
        {0, false, 0, 0, 2.0f},    {0, true, 0, 0, 1 / 0.9f},  {0, false, 3, 0, 2.825f},
        {0, true, 3, 0, 1 / 0.9f}, {0, false, -6, -9, 1.002f}, {1, true, 3, -6, 0.501f},
        {1, false, 3, 0, 0},
    };
    for (const auto& c : cases) {
        // The case's index in the table names it in failure output.
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        ProgramOptions.PreventClipping = c.preventClipping;
        ProgramOptions.ReplayGainPreamp = c.preampDb;
        ProgramOptions.ReplayGainDefault = c.fallbackDb;
        player.PlayTheTrack(c.row);
        BASS_BFX_VOLUME parameters;
        if (c.factor == 0) {
            // A factor of 0 means no volume effect was set on the stream, so its handle stays 0.
            EXPECT_EQ(player.ReplayGainFX, 0u);
        } else {
            ASSERT_TRUE(BASS_FXGetParameters(player.ReplayGainFX, &parameters));
            EXPECT_NEAR(parameters.fVolume, c.factor, 0.002);
        }
        player.StopPlayTheTrack(false);
    }

    // What is heard: the guarded gain against the full one.
    const auto rmsOfRowZero = [this](bool preventClipping) {
        ProgramOptions.PreventClipping = preventClipping;
        ProgramOptions.ReplayGainPreamp = 0;
        audiotest::MonitorRecording recording;
        player.PlayTheTrack(0);
        const double value = rmsHeard(recording);
        player.StopPlayTheTrack(false);
        return value;
    };
    // Full gain 2 against guarded 1/0.9 is a level ratio of 2 × 0.9 = 1.8; the quiet source keeps
    // both below clipping.
    EXPECT_NEAR(rmsOfRowZero(false) / rmsOfRowZero(true), 2 * 0.9, 0.06);

    // A track that really peaks at 0.9: the guard keeps it within full scale, the plain gain
    // of 2 drives it far beyond (the sink clips what is above).
    for (const bool preventClipping : {false, true}) {
        ProgramOptions.PreventClipping = preventClipping;
        audiotest::MonitorRecording recording;
        player.PlayTheTrack(2);
        const std::vector<int16_t> samples = heard(recording);
        player.StopPlayTheTrack(false);
        const auto [begin, end] = audiotest::loudSpan(samples);
        // A sample at or within one step of the 16-bit limits counts as clipped.
        const auto clipped = std::count_if(samples.begin() + std::ptrdiff_t(begin),
                                           samples.begin() + std::ptrdiff_t(end),
                                           [](int16_t s) { return s >= 32766 || s <= -32767; });
        // The max with 1 keeps an empty span from dividing by zero.
        const double share = double(clipped) / double(std::max<size_t>(end - begin, 1));
        if (preventClipping)
            EXPECT_LT(share, 0.01);
        else
            EXPECT_GT(share, 0.2);
    }
}

TEST_F(Player, GaplessPlayJoinsTwoTracksAndStillEndsEachOnce) {
    // One 997 Hz tone cut into two tracks in the middle of a period.
    const QString cutTone =
        QStringLiteral("sine=frequency=997:duration=6:sample_rate=44100,atrim=%1");
    playerfixture::ToneTrack first{"first.flac", 997, 3};
    first.source = cutTone.arg("end_sample=132337");
    playerfixture::ToneTrack second{"second.flac", 997, 3};
    second.source = cutTone.arg("start_sample=132337");
    start({first, second});
    for (const bool gapless : {false, true}) {
        SCOPED_TRACE(gapless ? "gapless" : "with the tick's gap");
        ProgramOptions.GaplessPlayback = gapless;
        // Play counts before the run, to check that each track is registered exactly once.
        const int plays[] = {playCount(collection.trackIDs[0]), playCount(collection.trackIDs[1])};
        // showTrackView is expected once per track, two in all.
        QSignalSpy pages(&player, &PlayerController::showTrackView);
        select({0});
        audiotest::MonitorRecording recording;
        player.btnPlayAllClick();
        // Waits up to 30 s for play to reach row 1, then checks that the icon has moved off row 0.
        ASSERT_TRUE(QTest::qWaitFor([this] { return player.CurrentIndex == 1; }, 30000));
        EXPECT_EQ(playlist.stateIcon(0), PlaylistModel::NoIcon);
        EXPECT_EQ(playlist.stateIcon(1), PlaylistModel::PlayingIcon);
        ASSERT_TRUE(QTest::qWaitFor([this] { return player.CurrentIndex == -1; }, 30000));
        // A further 200 ms lets the end of the sound reach the recording before it stops.
        QTest::qWait(200);
        const std::vector<int16_t> played = recording.stop();
        const auto [begin, end] = audiotest::loudSpan(played);
        // The longest run of quiet samples inside the loud span, which is the pause between the
        // tracks.
        const size_t gap = audiotest::longestQuiet(played, begin, end);
        if (gapless) {
            // Gapless: under 3 samples of quiet, 6 s of sound in all, and a sine with no break,
            // checked 50 samples in from each end.
            EXPECT_LT(gap, 3u);
            EXPECT_NEAR((end - begin) / 44100.0, 6.0, 0.01);
            EXPECT_LT(audiotest::sineBreak(played, begin + 50, end - 50, 997), 0.03);
        } else {
            // 44100 / 20 is 2205 samples, 50 ms.
            EXPECT_GT(gap, 44100u / 20) << "the tick leaves a pause between the tracks";
        }
        EXPECT_EQ(pages.size(), 2);
        EXPECT_EQ(playCount(collection.trackIDs[0]), plays[0] + 1);
        EXPECT_EQ(playCount(collection.trackIDs[1]), plays[1] + 1);
        // After the second track ends no stream is left queued.
        EXPECT_EQ(player.Queued.stream, 0u);
    }
}

TEST_F(Player, ANewDeviceIsUsedFromTheNextTrackOn) {
    start({tone(440), tone(880)});
    // The private PulseAudio has two null sinks, so two devices.
    ASSERT_EQ(ProgramOptions.SoundDevices.size(), 2);
    audiotest::MonitorRecording first(QStringLiteral("qor_null_1"));
    player.PlayTheTrack(0);
    ProgramOptions.SoundDeviceName = ProgramOptions.SoundDevices[1];
    player.SoundDeviceChosen();
    // Choosing the second device only requests it, as device 2; the playing track stays on the
    // first sink.
    EXPECT_EQ(player.RequestedDevice, 2);
    EXPECT_NEAR(frequencyHeard(first), 440, 20) << "the playing track stays";
    player.btnPlayNextClick();
    // The next track opens on the requested device.
    EXPECT_EQ(player.ActiveDevice, 2);
    audiotest::MonitorRecording second(QStringLiteral("qor_null_2"));
    EXPECT_NEAR(frequencyHeard(second), 880, 20);
    EXPECT_TRUE(player.display().MuteHint.endsWith(ProgramOptions.SoundDevices[1]));
}

TEST_F(Player, AFailedDeviceSwitchIsReportedAndTheNextPlayTriesAgain) {
    start({tone(440)});
    messages.shown.clear();
    // Device 9 is asked for while only two exist, so switching fails before play.
    player.RequestedDevice = 9;
    player.PlayTheTrack(0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains("Error switching the default audio device"));
    EXPECT_EQ(player.GetPlayState(), 1);
    EXPECT_FALSE(player.timPlay.isActive());
    // Back on device 1 the next play starts normally.
    player.RequestedDevice = 1;
    player.PlayTheTrack(0);
    EXPECT_EQ(player.GetPlayState(), 3);
}

TEST_F(Player, MuteSilencesTheSinkAndTheVolumeBarFollows) {
    start({tone(440, 10)});
    // Setting 60 while stopped already sets the sink level.
    player.tbVolumeChange(60);
    EXPECT_TRUE(sinkVolume(pulse).contains("60%")) << "the bar works before anything played";
    // A bar that reports every change of its value, as a slider does, moved by the display.
    int bar = player.display().Volume;
    const QObject barScope;  // the connection ends with the test's bar
    // Feeds the display's volume back into tbVolumeChange as a slider would; the early return
    // keeps the bar from reporting a value it already holds, so it does not loop. barScope ends
    // the connection when the test returns.
    QObject::connect(&player, &PlayerController::displayChanged, &barScope, [this, &bar] {
        if (player.display().Volume == bar) return;
        bar = player.display().Volume;
        player.tbVolumeChange(bar);
    });
    player.PlayTheTrack(0);
    player.btnMuteClick();
    // The leading space in " 0%" keeps "60%" and "100%" from matching.
    EXPECT_TRUE(sinkVolume(pulse).contains(" 0%")) << sinkVolume(pulse).toStdString();
    EXPECT_TRUE(player.display().MuteHint.startsWith("Unmute speakers (Alt+M)\r\n"));
    player.timPlayTimer();
    // After mute the tick shows 0 on the bar, which the bar then reports back as a change to 0.
    EXPECT_EQ(player.display().Volume, 0);
    EXPECT_TRUE(sinkVolume(pulse).contains(" 0%"));
    player.btnMuteClick();
    // Unmuting still brings back 60%, although the bar reported 0 while muted.
    EXPECT_TRUE(sinkVolume(pulse).contains("60%"));
    player.timPlayTimer();
    EXPECT_EQ(player.display().Volume, 60);
}

TEST_F(Player, TheVolumeBarFollowsTheSystemLevelWhileStopped) {
    start({tone(440)});
    // The sink level is changed outside the player while stopped; the bar must follow within 30 s.
    pulse.run(QStringLiteral("pactl"), {"set-sink-volume", "qor_null_1", "30%"});
    EXPECT_TRUE(QTest::qWaitFor([this] { return player.display().Volume == 30; }, 30000));
}

TEST_F(Player, AClickOnTheProgressBarMovesPlayThere) {
    start({tone(440, 40)});
    // A click at 150 of a 200 wide bar is three quarters of the 40 s tone: 30 s, and a progress of
    // 75.
    player.barTrackPosMouseDown(150, 200);
    EXPECT_EQ(player.GetPlayState(), 1) << "seeking without a stream does nothing";
    player.PlayTheTrack(0);
    player.barTrackPosMouseDown(150, 200);
    EXPECT_NEAR(position(), 30, 0.5);
    player.timPlayTimer();
    EXPECT_EQ(player.display().Progress, 75);
}

TEST_F(Player, PauseHoldsAndResumeGoesOn) {
    start({tone(440, 10)});
    player.btnPausePlayClick();
    EXPECT_EQ(player.GetPlayState(), 1) << "pause without a track does nothing";
    player.PlayTheTrack(0);
    // The first click pauses, state 2, and stops the tick timer; the second resumes, state 3.
    player.btnPausePlayClick();
    EXPECT_EQ(player.GetPlayState(), 2);
    EXPECT_EQ(player.display().PlayStatus, "Paused");
    EXPECT_EQ(player.display().PauseHint, "Resume play");
    EXPECT_FALSE(player.timPlay.isActive());
    EXPECT_TRUE(player.display().PauseEnabled) << "a paused track can be resumed";
    player.btnPausePlayClick();
    EXPECT_EQ(player.GetPlayState(), 3);
    EXPECT_EQ(player.display().PauseHint, "Pause play");
    EXPECT_TRUE(player.timPlay.isActive());
}

TEST_F(Player, AStreamShorterThanHalfASecondShowsNoProgressAndEnds) {
    // The extra arguments cut the file to 0.3 s, below half a second.
    start({{"short.flac", 440, 1, -1, {"-t", "0.3"}}});
    player.PlayTheTrack(0);
    player.timPlayTimer();
    // Progress stays 0 for so short a stream, and its end still leaves the player on no row.
    EXPECT_EQ(player.display().Progress, 0);
    playToTheEnd();
    player.timPlayTimer();
    EXPECT_EQ(player.CurrentIndex, -1);
}

TEST_F(Player, AFileThatCannotBePlayedIsReportedAndPlayStays) {
    start({tone(440)});
    // The file is removed after the list was made, so opening it fails; the message numbers rows
    // from 1.
    QFile::remove(playlist.item(0).Filename);
    messages.shown.clear();
    player.PlayTheTrack(0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains("Problem with track 1"));
    EXPECT_EQ(player.GetPlayState(), 1);
    EXPECT_EQ(player.CurrentIndex, -1);
}

TEST_F(Player, ADataServerThatGoesAwayIsReportedOnceAndPlayGoesOn) {
    start({tone(440, 30), tone(660, 30), tone(880, 30)});
    player.PlayTheTrack(0);
    ASSERT_EQ(player.GetPlayState(), 3);
    // The data server is killed outright; ticks of the playing track must not report it, only
    // asking for the next track does.
    server->signal(SIGKILL);
    QTest::qWait(1500);  // ticks of the playing track
    EXPECT_EQ(player.GetPlayState(), 3);
    EXPECT_TRUE(messages.shown.isEmpty());

    // Each next track would ask the server whether its database changed.
    for (const int row : {1, 2}) {
        SCOPED_TRACE(row);
        player.btnPlayNextClick();
        EXPECT_EQ(player.GetPlayState(), 3);
        EXPECT_EQ(player.CurrentIndex, row);
    }
    // Two next tracks ask the dead server, yet only one message is shown.
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains(
        "CATraxx has been closed down - Please close the program!<BR>Error: The RPC server is "
        "unavailable"))
        << messages.shown[0].body.toStdString();
}
