// From PlayTheTrack to the track page painted in the view, against loading the same finished
// page file into the same view (the floor), in the same run: the real data server on a
// private bus, a private PulseAudio null sink and a collection of tone tracks.
//
//   bench/track_page_bench [ROUNDS]
#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "app/track_templates.h"
#include "app/track_view_controller.h"
#include "app/track_view_widget.h"
#include "bench/bench_util.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/data_module.h"
#include "options/program_options.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/player_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <cstdio>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTest>

namespace {

// Counts the paints of the widget that shows the page.
class PaintCounter : public QObject {
public:
    // Counts every Paint event of the filtered object; untilPainted compares it before and after a
    // page has loaded.
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on, so the widget still paints while it is counted.
        return false;
    }
};

// Waits for the next page of the view and its first paint; milliseconds from timer's start.
double untilPainted(TrackViewWidget& view, PaintCounter& counter, const QElapsedTimer& timer,
                    const std::function<void()>& show) {
    bool loaded = false;
    // Connected before show() runs, so a pageLoaded emitted during show() is still seen.
    const auto connection =
        QObject::connect(&view, &TrackViewWidget::pageLoaded, [&](bool) { loaded = true; });
    show();
    // One 30-second deadline covers both waits. On expiry the elapsed time is still returned, so a
    // timed-out round is recorded as about 30000 ms instead of stopping the run.
    const QDeadlineTimer deadline(30000);
    while (!loaded && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Taken after the page has loaded, so only a paint that follows the new page ends the wait.
    const int before = counter.paints;
    while (counter.paints == before && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
    return double(timer.nsecsElapsed()) / 1e6;
}

int run(int rounds) {
    PrivateDBus bus;
    PrivatePulseAudio pulse;
    QList<playerfixture::ToneTrack> tones;
    // Four tracks whose name and second field come from the numbers 440, 550, 660 and 770, e.g.
    // "550.flac".
    for (int i = 0; i < 4; ++i)
        tones.append({QStringLiteral("%1.flac").arg(440 + 110 * i), 440 + 110 * i, 30});
    const playerfixture::PlayerCollection collection = playerfixture::makePlayerCollection(tones);
    DataServerProcess server(QStringLiteral(QOR_DATASERVER_PATH),
                             {QStringLiteral("--database"), collection.database});
    TDM dataModule(QStringLiteral(QOR_PLAYER_PATH));
    ReadProgramOptions(dataModule.programStore());
    ReadCATregistry();
    // The order matters: the two Read calls need dataModule to exist, and ConnectToDataServer
    // fills CATinformation.DBname, which OpenCATraxxDatabase then opens.
    if (!ConnectToDataServer(0) || !OpenCATraxxDatabase()) return 1;
    PlaylistModel playlist;
    QItemSelectionModel selection(&playlist);
    PlayerController player(playlist, selection);
    if (!player.SetUpAudioOutput()) return 1;
    for (int id : collection.trackIDs) {
        TPlaylistItem entry;
        ReadTrack(id, entry);
        playlist.insertItem(playlist.count(), entry);
    }
    SetUpTrackViewFiles();
    TrackViewController control(playlist, player);
    TrackViewWidget view(control);
    QObject::connect(&player, &PlayerController::showTrackView, &control,
                     &TrackViewController::ShowTrackView);
    view.resize(800, 500);
    view.show();
    control.BuildRatingMenu();
    control.ShowIdleView();
    // Lets the idle page load and paint before the counter is installed.
    QTest::qWait(1000);
    PaintCounter counter;
    // Only paints of the view's focus proxy are counted.
    view.focusProxy()->installEventFilter(&counter);

    QList<double> ours, floor;
    QString lastPage;
    QObject::connect(&control, &TrackViewController::statusText, [] {});
    for (int round = 0; round < rounds; ++round) {
        // The rows repeat over the playlist; with four tracks, round 5 plays row 1.
        const int row = round % playlist.count();
        QElapsedTimer timer;
        timer.start();
        ours.append(untilPainted(view, counter, timer, [&] { player.PlayTheTrack(row); }));
        // The page the server just wrote, loaded again as a finished file.
        const QStringList pages =
            QDir(APPinformation.TmpServerDir)
                .entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Time);
        lastPage = APPinformation.TmpServerDir + pages.value(0);
        player.StopPlayTheTrack(false);
        // Short pauses between the measured parts keep each one from running into the events of
        // the one before.
        QTest::qWait(100);
        timer.restart();
        floor.append(untilPainted(view, counter, timer,
                                  [&] { view.loadPage(lastPage, CATinformation.TemplateFolder); }));
        QTest::qWait(100);
    }
    std::printf("rounds %d, last page %s\n", rounds, qPrintable(lastPage));
    // The median of each series is compared, so a few slow rounds do not move the result.
    bench::printResult("track page from PlayTheTrack to painted", bench::median(ours),
                       "finished page file loaded into the same view", bench::median(floor), "ms");
    player.FreeAudioOutput();
    CloseDatabase();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    testenv::setUp();
    int result = 0;
    {
        QApplication app(argc, argv);
        // A non-numeric or zero argument gives atoi 0, which is raised to 1; with no argument the
        // run has 20 rounds.
        result = run(argc > 1 ? std::max(1, atoi(argv[1])) : 20);
    }
    EndDataServerOnBus();
    testenv::tearDown();
    return result;
}
