// Changing the title of a large FLAC file with SaveTag, against metaflac doing the same edit on
// a copy of the same file in the same run: once with room in the padding (both edit the
// metadata in place) and once without (both rewrite the file). Reports the wall time of the
// whole edit and the bytes it wrote, from /proc/<pid>/io (metaflac's read before it is
// reaped): wchar, the bytes handed to write calls, and write_bytes, the page cache the process
// dirtied, which the kernel counts in whole (possibly large) pages.
//
// SaveTag makes a rewritten file durable (fsync) before it replaces the original; metaflac
// does not. The rewrite is therefore also shown against metaflac followed by an fsync of the
// file, the same amount of work for the disk; the ratio is against metaflac alone.
//
// Usage: flac_tag_edit_bench WORK_DIR [SECONDS_OF_AUDIO] [RUNS]
// (1500 seconds of stereo noise make a FLAC file of about 200 MB.)

#include "audio/audio_file.h"
#include "bench/bench_util.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace {

struct Written {
    qint64 handed = 0, dirtied = 0;  // wchar, write_bytes
    Written operator-(const Written& o) const { return {handed - o.handed, dirtied - o.dirtied}; }
};

Written writtenBy(const QString& pid) {
    QFile io("/proc/" + pid + "/io");
    Written w{-1, -1};
    if (!io.open(QIODevice::ReadOnly)) return w;
    for (const QByteArray& line : io.readAll().split('\n')) {
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (line.startsWith("wchar:")) w.handed = value.toLongLong();
        if (line.startsWith("write_bytes:")) w.dirtied = value.toLongLong();
    }
    return w;
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     p.readAllStandardError().constData());
        return false;
    }
    return true;
}

struct Edit {
    double seconds = 0;
    Written written;
};

Edit ours(const QString& path, const QString& title) {
    const Written before = writtenBy("self");
    QElapsedTimer timer;
    timer.start();
    TAudioFile audio;
    audio.TmpDir = QFileInfo(path).path() + "/";
    if (!audio.ReadFromFile(path)) std::exit(1);
    audio.TrackTitle = title;
    if (!audio.SaveTag(path)) {
        std::fprintf(stderr, "SaveTag: %s\n", qPrintable(audio.ErrorMsg));
        std::exit(1);
    }
    return {timer.nsecsElapsed() / 1e9, writtenBy("self") - before};
}

void fsyncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
}

// metaflac, its bytes read from /proc before the child is reaped.
Edit metaflac(const QString& path, const QString& title, bool thenFsync) {
    const QByteArray set = ("--set-tag=TITLE=" + title).toUtf8();
    const QByteArray file = QFile::encodeName(path);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("metaflac", "metaflac", "--remove-tag=TITLE", set.constData(), file.constData(),
                 nullptr);
        ::_exit(127);
    }
    siginfo_t info{};
    ::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT);
    const Written written = writtenBy(QString::number(child));
    int status = 0;
    ::waitpid(child, &status, 0);
    if (thenFsync) fsyncFile(path);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
    return {seconds, written};
}

QString kib(qint64 bytes) { return QString::number(bytes / 1024.0, 'f', 1) + " KiB"; }

QString writtenText(const Written& w) {
    return "wrote " + kib(w.handed) + " (" + kib(w.dirtied) + " of page cache)";
}

struct Case {
    const char* name;
    QString base;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK_DIR [SECONDS_OF_AUDIO] [RUNS]\n", argv[0]);
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 1500;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    QDir(work).removeRecursively();
    QDir().mkpath(work);

    // Noise barely compresses: the file is as large as the audio.
    const QString source = work + "/source.flac";
    if (!run("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        QString("anoisesrc=d=%1:c=white:a=0.5:r=44100").arg(seconds), "-ac", "2",
                        "-c:a", "flac", "-compression_level", "0", source}))
        return 1;
    // With room: 1500 bytes of padding. Without: no padding, and the new title is longer.
    const QString roomy = work + "/roomy.flac", tight = work + "/tight.flac";
    QFile::copy(source, roomy);
    QFile::copy(source, tight);
    for (const QString& f : {roomy, tight})
        if (!run("metaflac", {"--remove", "--block-type=PADDING", "--dont-use-padding", f}) ||
            !run("metaflac",
                 {"--remove-all-tags", "--set-tag=TITLE=Start", "--dont-use-padding", f}))
            return 1;
    if (!run("metaflac", {"--add-padding=1500", roomy})) return 1;
    std::printf("file: %.1f MB\n", QFileInfo(source).size() / 1e6);

    const Case cases[] = {{"with room", roomy}, {"without room", tight}};
    double oursMedian = 0, peerMedian = 0;
    for (const Case& c : cases) {
        const bool rewrite = &c == &cases[1];
        QList<double> oursTime, peerTime, peerSyncTime;
        Written oursWritten, peerWritten;
        for (int i = 0; i < runs; ++i) {
            const QString title = QString("A new title, take %1").arg(i);
            const QString a = work + "/ours.flac", b = work + "/peer.flac";
            for (const QString& f : {a, b}) {
                QFile::remove(f);
                QFile::copy(c.base, f);
            }
            ::sync();
            // Alternate who goes first, so that neither always meets the other's writeback.
            Edit o, p;
            if (i % 2) {
                p = metaflac(b, title, false);
                o = ours(a, title);
            } else {
                o = ours(a, title);
                p = metaflac(b, title, false);
            }
            oursTime << o.seconds;
            peerTime << p.seconds;
            oursWritten = o.written;
            peerWritten = p.written;
            if (rewrite) {
                QFile::remove(b);
                QFile::copy(c.base, b);
                ::sync();
                peerSyncTime << metaflac(b, title, true).seconds;
            }
        }
        oursMedian = bench::median(oursTime);
        peerMedian = bench::median(peerTime);
        std::printf("%s: ours %.4f s, %s; metaflac %.4f s, %s", c.name, oursMedian,
                    qPrintable(writtenText(oursWritten)), peerMedian,
                    qPrintable(writtenText(peerWritten)));
        if (rewrite)
            std::printf("; metaflac + fsync %.4f s (ratio %.2f)", bench::median(peerSyncTime),
                        oursMedian / bench::median(peerSyncTime));
        std::printf("; ratio %.2f\n", oursMedian / peerMedian);
    }
    // The last line: the rewrite, the case that costs.
    bench::printResult("FLAC title edit without room (wall time, median)", oursMedian, "metaflac",
                       peerMedian, "s");
    QDir(work).removeRecursively();
    return 0;
}
