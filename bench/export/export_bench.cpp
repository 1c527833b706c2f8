// Copying a playlist's files to a folder against cp, and burning them to an image file
// against xorriso -as mkisofs -r -J, on the same files in the same run.
// Usage: export_bench WORK_DIR [FILES] [TOTAL_MB] [ROUNDS]
#include "bench/bench_util.h"
#include "export/copy_controller.h"
#include "platform/burner.h"

#include <cstdio>
#include <cstring>
#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

namespace {

// Files of random bytes (audio does not compress either), made once and kept.
QStringList MakeSources(const QString& folder, int files, qint64 totalBytes) {
    QDir().mkpath(folder);
    // The fixed seed makes every run produce the same bytes, so files kept from an earlier run
    // stay valid.
    std::mt19937_64 random(42);
    // Each file gets an equal share: the defaults of 2000 files and 1000 MB give 500,000 bytes per
    // file.
    const qint64 size = totalBytes / files;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString path =
            QStringLiteral("%1/track %2.flac").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        paths.append(path);
        // A file that already has the right size is reused without being rewritten, and one of any
        // other size is rewritten.
        if (QFileInfo(path).size() == size) continue;
        QByteArray bytes(size, Qt::Uninitialized);
        // Each step fills eight bytes from one draw of the generator.
        for (qint64 at = 0; at + 8 <= size; at += 8) {
            const quint64 value = random();
            std::memcpy(bytes.data() + at, &value, 8);
        }
        QFile out(path);
        // A failed open or a short write aborts the whole benchmark.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != size)
            qFatal("cannot write %s", qPrintable(path));
    }
    return paths;
}

// Removes the target whether it is a folder or a file, then runs sync, so the previous run's
// writes are flushed before the next timing starts.
void Fresh(const QString& path) {
    QDir(path).removeRecursively();
    QFile::remove(path);
    QProcess::execute(QStringLiteral("sync"), {});
}

// Converts the elapsed nanoseconds to seconds.
double Seconds(QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e9; }

double CopyOurs(const QStringList& sources, const QString& target) {
    Fresh(target);
    QDir().mkpath(target);
    QList<CopyJob> jobs;
    for (const QString& source : sources)
        jobs.append({source, target + u'/' + QFileInfo(source).fileName()});
    CopyController controller;
    QEventLoop loop;
    // The event loop runs until the controller emits finished, so the measured time covers the
    // whole asynchronous copy.
    QObject::connect(&controller, &CopyController::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    controller.start(jobs);
    loop.exec();
    return Seconds(clock);
}

double Run(const QString& program, const QStringList& arguments) {
    QElapsedTimer clock;
    clock.start();
    // A nonzero exit aborts the benchmark, so a failed run never records a time.
    if (QProcess::execute(program, arguments) != 0) qFatal("%s failed", qPrintable(program));
    return Seconds(clock);
}

double CopyPeer(const QStringList& sources, const QString& target) {
    Fresh(target);
    QDir().mkpath(target);
    // cp gets every source followed by the target folder in one call, so it starts only once per
    // round.
    return Run(QStringLiteral("cp"), sources + QStringList{target});
}

double BurnOurs(const QStringList& sources, const QString& image) {
    Fresh(image);
    platform::Burner burner({image});
    if (!burner.InitializeASPI()) qFatal("no drive access");
    QElapsedTimer clock;
    clock.start();
    // Picks the last device counting up from letter D: with a device count of 1, the letter is
    // 'D'.
    burner.SelectDeviceByLetter(QChar(char16_t(u'D' + burner.GetDeviceCount() - 1)));
    burner.ClearAll();
    for (const QString& source : sources)
        burner.InsertFileWithName(QStringLiteral("\\"), source, QFileInfo(source).fileName());
    burner.Prepare();
    burner.SetVolumeID(QStringLiteral("QORplaylist"));
    QEventLoop loop;
    QObject::connect(&burner, &platform::Burner::writeDone, &loop, &QEventLoop::quit);
    if (!burner.Burn()) qFatal("burn failed: %s", qPrintable(burner.GetErrorString()));
    // The loop waits after Burn until writeDone, so the time includes everything up to that
    // signal.
    loop.exec();
    return Seconds(clock);
}

double BurnPeer(const QString& folder, const QString& image) {
    Fresh(image);
    // xorriso reads the source folder itself rather than the file list. -r and -J add Rock Ridge
    // and Joliet names, and -quiet keeps its progress messages out of the benchmark's output.
    return Run(QStringLiteral("xorriso"),
               {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"),
                QStringLiteral("-r"), QStringLiteral("-J"), QStringLiteral("-V"),
                QStringLiteral("QORplaylist"), QStringLiteral("-o"), image, folder});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: export_bench WORK_DIR [FILES] [TOTAL_MB] [ROUNDS]\n");
        return 2;
    }
    const QString work = arguments.at(1);
    // Missing arguments take defaults: 2000 files, 1000 MB and 3 rounds.
    const int files = arguments.value(2, QStringLiteral("2000")).toInt();
    // TOTAL_MB counts decimal megabytes of 1000 × 1000 bytes.
    const qint64 totalBytes = arguments.value(3, QStringLiteral("1000")).toLongLong() * 1000 * 1000;
    const int rounds = arguments.value(4, QStringLiteral("3")).toInt();
    const QString sourceFolder = work + QStringLiteral("/src");
    const QStringList sources = MakeSources(sourceFolder, files, totalBytes);

    QList<double> copyOurs, copyPeer, burnOurs, burnPeer;
    for (int round = 0; round < rounds; ++round) {
        // Alternate who goes first so that neither always finds the other's dirty pages.
        if (round % 2 == 0) {
            copyOurs.append(CopyOurs(sources, work + QStringLiteral("/copy-ours")));
            copyPeer.append(CopyPeer(sources, work + QStringLiteral("/copy-cp")));
        } else {
            copyPeer.append(CopyPeer(sources, work + QStringLiteral("/copy-cp")));
            copyOurs.append(CopyOurs(sources, work + QStringLiteral("/copy-ours")));
        }
        std::printf("round %d copy: ours %.2f s, cp %.2f s\n", round + 1, copyOurs.last(),
                    copyPeer.last());
        // Burns alternate their order in the same way as the copies.
        if (round % 2 == 0) {
            burnOurs.append(BurnOurs(sources, work + QStringLiteral("/ours.iso")));
            burnPeer.append(BurnPeer(sourceFolder, work + QStringLiteral("/xorriso.iso")));
        } else {
            burnPeer.append(BurnPeer(sourceFolder, work + QStringLiteral("/xorriso.iso")));
            burnOurs.append(BurnOurs(sources, work + QStringLiteral("/ours.iso")));
        }
        std::printf("round %d burn: ours %.2f s, xorriso %.2f s\n", round + 1, burnOurs.last(),
                    burnPeer.last());
    }
    // Only the outputs are removed; the source files stay, so MakeSources can reuse them on the
    // next run.
    Fresh(work + QStringLiteral("/copy-ours"));
    Fresh(work + QStringLiteral("/copy-cp"));
    Fresh(work + QStringLiteral("/ours.iso"));
    Fresh(work + QStringLiteral("/xorriso.iso"));
    // Each figure is the median over the rounds; with the default 3 rounds, it is the middle
    // value.
    bench::printResult("burn playlist to image", bench::median(burnOurs),
                       "xorriso -as mkisofs -r -J", bench::median(burnPeer), "s");
    bench::printResult("copy playlist to folder", bench::median(copyOurs), "cp",
                       bench::median(copyPeer), "s");
    return 0;
}
