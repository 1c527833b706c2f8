// How long a later start takes to hand its playlist to the running player: from starting
// the second process to the request standing in the running player's queue (seen in its
// log). The peer is a minimal Qt program starting and ending.
#include "bench/bench_util.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <cstdio>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

constexpr int kRuns = 30;

// Reads the log as it grows and waits for a text to appear in it.
class LogFollower {
public:
    explicit LogFollower(QString fileName) : fileName_(std::move(fileName)) {}
    bool waitFor(const QByteArray& text) {
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QFile file(fileName_);
            if (file.open(QIODevice::ReadOnly) && file.seek(offset_)) {
                seen_ += file.readAll();
                offset_ = file.pos();
                if (const qsizetype at = seen_.indexOf(text); at >= 0) {
                    seen_.remove(0, at + text.size());
                    return true;
                }
            }
            QThread::usleep(200);
        }
        return false;
    }

private:
    QString fileName_;
    qint64 offset_ = 0;
    QByteArray seen_;
};

double runToExit(const QString& program, const QStringList& arguments) {
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    testenv::setUp();
    QCoreApplication app(argc, argv);
    testenv::writeFile("home/.config/QOR/QORaudioPlayer.ini", "LogMode=1\n");
    // The player starts the data server on this private bus, which opens a small collection.
    PrivateDBus bus;
    QDir().mkpath(testenv::path("catraxx"));
    fixture::makeCollection(testenv::path("catraxx/Music.db"));
    testenv::writeFile("home/.config/Fnp/CATraxx.ini",
                       "[Config]\nDataFolder=" + testenv::path("catraxx/").toUtf8() +
                           "\n[Databases_v9]\n1=Music.db\n");
    LogFollower log(testenv::documentsFolder() + "/QORdatafiles/QORaudioPlayer/QORlogfile.txt");

    QProcess running;
    running.start(QStringLiteral(QOR_PLAYER_PATH), {});
    if (!log.waitFor("First request=")) {
        std::fprintf(stderr, "the player did not start\n");
        return 1;
    }

    QList<double> ours;
    QList<double> peer;
    for (int i = 0; i < kRuns; ++i) {
        const QString list = testenv::writeFile(QStringLiteral("list%1.m3u").arg(i), "#\n");
        QElapsedTimer clock;
        clock.start();
        QProcess later;
        later.start(QStringLiteral(QOR_PLAYER_PATH), {list});
        // Only the line "Request added=<index>-<list>,False" holds "-<list>,".
        if (!log.waitFor("-" + list.toUtf8() + ",False")) return 1;
        ours.append(clock.nsecsElapsed() / 1e6);
        later.waitForFinished(30000);
        peer.append(runToExit(QStringLiteral(QOR_MINIMAL_QT_PATH), {}));
    }
    running.terminate();
    running.waitForFinished(30000);
    EndDataServerOnBus();
    testenv::tearDown();
    bench::printResult("second start to queued request", bench::median(ours),
                       "minimal Qt program start-to-exit", bench::median(peer), "ms");
    return 0;
}
