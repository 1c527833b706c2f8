// The spectrum window's cost while a track plays, on Mesa's software renderer under Xvfb: the
// same playing stream for the same time with the window closed, then with it open. Prints the
// frames drawn per second and the process's CPU (engine, output and window together) in each
// half; the peer of the closing line is the same player with the window closed.
//
// bench/spectrum_bench [SECONDS]   (30 by default: each half runs that long, in three slices)
#include "bench/bench_util.h"
#include "options/program_options.h"
#include "platform/audio_engine.h"
#include "platform/ini_store.h"
#include "tests/support/desktop_session.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"
#include "visual/frm_visualization.h"
#include "visual/spectrum_3d.h"

#include <cstdio>
#include <memory>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace {

constexpr int kSlices = 3;

// Seconds of CPU the whole process has used, all its threads together.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Slice {
    double cpuPercent;
    double framesPerSecond;
};

// Lets the program run for the given time and measures it.
Slice measure(double seconds, const TSpectrum3D* spectrum) {
    const double cpu = processCpuSeconds();
    const qint64 frames = spectrum ? spectrum->framesDrawn() : 0;
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(int(seconds * 1000));
    const double elapsed = clock.nsecsElapsed() / 1e9;
    return {100 * (processCpuSeconds() - cpu) / elapsed,
            spectrum ? double(spectrum->framesDrawn() - frames) / elapsed : 0};
}

QString makeTrack(int seconds) {
    const QString file = testenv::path("pink.flac");
    QProcess ffmpeg;
    ffmpeg.start(
        "ffmpeg",
        {"-v", "error", "-y", "-f", "lavfi", "-i",
         QStringLiteral("anoisesrc=color=pink:amplitude=0.4:duration=%1").arg(seconds), "-f",
         "lavfi", "-i", QStringLiteral("sine=frequency=1000:duration=%1").arg(seconds),
         "-filter_complex", "amix=inputs=2", "-ac", "2", "-ar", "44100", file});
    ffmpeg.waitForFinished(300000);
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 30;
    testenv::setUp();
    int result = 0;
    {
        PrivateDisplay display;
        qputenv("DISPLAY", display.display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        PrivatePulseAudio pulse;
        const QByteArray track = makeTrack(int(2 * seconds + 10)).toUtf8();
        if (!BASS_Init(1, 44100, 0)) return 1;
        const HSTREAM stream = BASS_FLAC_StreamCreateFile(false, track.constData(), 0, 0, 0);
        if (!stream || !BASS_ChannelPlay(stream, false)) return 1;
        QTest::qWait(1000);

        QList<double> closedCpu;
        for (int i = 0; i < kSlices; ++i)
            closedCpu.append(measure(seconds / kSlices, nullptr).cpuPercent);

        platform::IniStore store(testenv::path("QOR.ini"));
        TfrmVisualization window(store, [](const QString&, const QString&) {});
        window.show();
        window.startDrawing(stream);
        QTest::qWait(1000);
        QList<double> openCpu;
        QList<double> fps;
        for (int i = 0; i < kSlices; ++i) {
            const Slice slice = measure(seconds / kSlices, window.Spectrum);
            openCpu.append(slice.cpuPercent);
            fps.append(slice.framesPerSecond);
        }
        window.timVisualize.stop();
        BASS_StreamFree(stream);
        BASS_Free();

        std::printf("renderer: %s processing\n", window.VertexHardware ? "hardware" : "software");
        std::printf("frames drawn per second (window open): %.1f\n", bench::median(fps));
        std::printf("CPU added by the open window: %.1f %% of one core\n",
                    bench::median(openCpu) - bench::median(closedCpu));
        bench::printResult("player CPU while a track plays, spectrum window open",
                           bench::median(openCpu), "window closed", bench::median(closedCpu),
                           "% of one core");
        result = bench::median(fps) > 0 ? 0 : 1;
    }
    testenv::tearDown();
    return result;
}
