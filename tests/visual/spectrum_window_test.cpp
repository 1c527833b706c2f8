// The spectrum window on Mesa's software renderer: its place and bars from the settings, the
// frames it draws of a real tone played through the engine, and how it follows play.
#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "app/visualization_control.h"
#include "options/program_options.h"
#include "options/settings_keys.h"
#include "platform/audio_engine.h"
#include "platform/ini_store.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"
#include "visual/frm_visualization.h"
#include "visual/spectrum_3d.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QProcess>
#include <QSlider>
#include <QTest>

namespace {

// Each test gets a private PulseAudio daemon, an ini store in the test folder, a log of the
// window's messages, and the list of streams it must free.
class SpectrumWindowTest : public ::testing::Test {
protected:
    SpectrumWindowTest() { ProgramOptions.SaveWindowPositions = true; }
    ~SpectrumWindowTest() override {
        // Streams are freed before BASS_Free. The members, pulse among them, are destroyed only
        // after this body, so the daemon outlives the engine.
        for (HSTREAM stream : streams) BASS_StreamFree(stream);
        BASS_Free();
    }

    std::unique_ptr<TfrmVisualization> makeWindow() {
        return std::make_unique<TfrmVisualization>(
            store, [this](const QString& location, const QString& text) {
                log.append(location + " / " + text);
            });
    }

    // A tone of the frequency, playing through the engine on the private daemon.
    HSTREAM playTone(int frequency) {
        const QString file = testenv::path(QStringLiteral("%1.flac").arg(frequency));
        QProcess ffmpeg;
        // A 30 s stereo FLAC sine, long enough to outlast each test.
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                QStringLiteral("sine=frequency=%1:duration=30").arg(frequency),
                                "-ac", "2", file});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        // The engine is initialised once, before the fixture's first stream.
        if (streams.isEmpty()) {
            EXPECT_TRUE(BASS_Init(1, 44100, 0));
        }
        // The byte array keeps the path's storage alive for the BASS call.
        const QByteArray path = file.toUtf8();
        const HSTREAM stream = BASS_FLAC_StreamCreateFile(false, path.constData(), 0, 0, 0);
        EXPECT_NE(stream, 0u);
        EXPECT_TRUE(BASS_ChannelPlay(stream, false));
        streams.append(stream);
        return stream;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    PrivatePulseAudio pulse;
    // No test writes this file beforehand, so a new window starts from its defaults.
    platform::IniStore store{testenv::path("QOR/QORaudioPlayer.ini")};
    QStringList log;
    QList<HSTREAM> streams;
};

TEST_F(SpectrumWindowTest, WithoutSavedKeysTheWindowOpensAtItsDefaultPlaceAndBars) {
    auto window = makeWindow();
    EXPECT_FALSE(window->timVisualize.isActive());
    EXPECT_EQ(window->timVisualize.interval(), 30);
    window->show();
    // The default place is 470,229 with size 492×297; the default zoom is 101 and the default
    // amplitude 3.
    EXPECT_EQ(window->pos(), QPoint(470, 229));
    EXPECT_EQ(window->size(), QSize(492, 297));
    EXPECT_EQ(window->tbZoom->value(), 101);
    EXPECT_EQ(window->tbAmplitude->value(), 3);
    EXPECT_EQ(window->Spectrum->GFXZoom, 101.0f);
    EXPECT_EQ(window->Spectrum->GFXAmplitude, 3.0f);
    EXPECT_EQ(window->windowTitle(), "Spektrum Visualization");
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Mesa's software renderer processes vertices in software.
    EXPECT_FALSE(window->VertexHardware);
    EXPECT_EQ(window->Spectrum->D3DVertexProcessingMode, TSpectrum3D::VertexProcessing::Software);
    // Only the first three log entries are checked.
    EXPECT_EQ(log.mid(0, 3), (QStringList{"frmVisualization / VertexHardware=False",
                                          "frmVisualization.FormCreate / Created",
                                          "frmVisualization.FormShow / Enter"}));
}

TEST_F(SpectrumWindowTest, ThePlaceAndBarsAreWrittenAtCloseOnlyWithSaveWindowPositions) {
    // false runs first and true second, so the window at the end reads what the true pass wrote.
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        ProgramOptions.SaveWindowPositions = save;
        auto window = makeWindow();
        window->show();
        window->move(300, 200);
        window->resize(520, 330);
        window->tbZoom->setValue(250);
        window->tbAmplitude->setValue(7);
        EXPECT_EQ(window->Spectrum->GFXZoom, 250.0f);
        EXPECT_EQ(window->Spectrum->GFXAmplitude, 7.0f);
        // The bounds are taken before close, which writes them.
        const QRect bounds(window->pos(), window->size());
        window->close();
        // A fresh store on the same file shows what close put on disk.
        const platform::IniStore written(store.fileName());
        const TVisualizationPosition place = ReadVisualizationPosition(written);
        if (save) {
            EXPECT_EQ(QRect(place.Left, place.Top, place.Width, place.Height), bounds);
            EXPECT_EQ(place.ZoomPos, 250);
            EXPECT_EQ(place.AmplPos, 7);
        } else {
            // In the false pass nothing has been written yet, so reading gives the defaults.
            EXPECT_EQ(QRect(place.Left, place.Top, place.Width, place.Height),
                      QRect(470, 229, 492, 297));
            EXPECT_EQ(place.ZoomPos, 101);
        }
    }
    // The next window opens where the last one was closed.
    auto window = makeWindow();
    window->show();
    // The zoom and size come from the save=true pass.
    EXPECT_EQ(window->tbZoom->value(), 250);
    EXPECT_EQ(window->size(), QSize(520, 330));
}

// A pixel counts as outline when all three channels are above 230, that is, nearly white.
bool outline(const QImage& frame, int x, int y) {
    const QColor pixel = frame.pixelColor(x, y);
    return pixel.red() > 230 && pixel.green() > 230 && pixel.blue() > 230;
}

// The topmost point of the newest spectrum's white outline in a frame.
QPoint peakOf(const QImage& frame) {
    // The scan runs row by row from the top, so the first hit is the highest outline pixel; no hit
    // gives -1,-1.
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (outline(frame, x, y)) return {x, y};
    return {-1, -1};
}

// The height of the outline in one column of a frame.
int outlineAt(const QImage& frame, int x) {
    for (int y = 0; y < frame.height(); ++y)
        if (outline(frame, x, y)) return y;
    // A column with no outline reports the frame height, the lowest possible place.
    return frame.height();
}

TEST_F(SpectrumWindowTest, A1KHzTonePeaksAtThe1KHzPlaceAndAPausedTrackKeepsItsPicture) {
    const HSTREAM stream = playTone(1000);
    auto window = makeWindow();
    window->show();
    // Setting these explicitly makes frequencyX and the heights use the default scale.
    window->tbZoom->setValue(101);
    window->tbAmplitude->setValue(3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->startDrawing(stream);
    // At the 30 ms interval, 1.5 s gives room for about 50 frames; more than 10 are required.
    QTest::qWait(1500);
    EXPECT_GT(window->Spectrum->framesDrawn(), 10);
    const QImage playing = window->Spectrum->grabFramebuffer();
    const QPoint peak = peakOf(playing);
    EXPECT_NEAR(peak.x(), window->Spectrum->frequencyX(1000), 5);
    // Far above the quiet rest of the spectrum.
    const int quiet = outlineAt(playing, qRound(window->Spectrum->frequencyX(100)));
    // y grows downward, so quiet − peak.y is how far the 1 kHz peak rises above the 100 Hz
    // outline.
    EXPECT_GT(quiet - peak.y(), window->Spectrum->height() / 4);

    // With the timer stopped, only the explicit Render calls draw. Two identical frames show that
    // a paused stream keeps its picture.
    window->timVisualize.stop();
    ASSERT_TRUE(BASS_ChannelPause(stream));
    // The 200 ms wait lets the pause take effect before rendering.
    QTest::qWait(200);
    window->Spectrum->Render();
    const QImage first = window->Spectrum->grabFramebuffer();
    window->Spectrum->Render();
    const QImage second = window->Spectrum->grabFramebuffer();
    EXPECT_EQ(first, second);
}

TEST_F(SpectrumWindowTest, TheWindowFollowsPlayPauseResumeAndANewTrack) {
    PlaylistModel playlist;
    QItemSelectionModel selection{&playlist};
    PlayerController player{playlist, selection};
    VisualizationControl control(player, store);
    // The stream is set directly, without going through the playlist.
    player.CurrentStream = playTone(1000);
    // The first click opens the window and starts drawing the current stream.
    control.btnVisualizeClick();
    ASSERT_NE(control.window(), nullptr);
    EXPECT_TRUE(control.window()->isVisible());
    EXPECT_EQ(control.window()->Spectrum->Channel, player.CurrentStream);
    EXPECT_TRUE(control.window()->timVisualize.isActive());

    BASS_ChannelPause(player.CurrentStream);
    // followPlayer checks the stream's state: a paused stream stops the timer, and a playing one
    // starts it again.
    control.followPlayer();
    EXPECT_FALSE(control.window()->timVisualize.isActive());
    BASS_ChannelPlay(player.CurrentStream, false);
    control.followPlayer();
    EXPECT_TRUE(control.window()->timVisualize.isActive());

    // A new stream makes the window switch its Channel to it.
    player.CurrentStream = playTone(440);
    control.followPlayer();
    EXPECT_EQ(control.window()->Spectrum->Channel, player.CurrentStream);
    EXPECT_TRUE(control.window()->timVisualize.isActive());

    // A second click closes the window; playback goes on regardless.
    control.btnVisualizeClick();
    EXPECT_EQ(control.window(), nullptr);
    EXPECT_EQ(BASS_ChannelIsActive(player.CurrentStream), BASS_ACTIVE_PLAYING);
}

}  // namespace
