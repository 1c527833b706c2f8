// How the collection's costs grow with its size: for each size, a collection made by the
// importer from the audio summary benchmark's mixed library (the fixtures of eight formats,
// linked again and again into folders of their own), then timed: the fresh import, a rescan
// with nothing changed, filling a playlist of 10,000 entries the player's way (the track's
// details and artists, its album and the album's artists, for tracks spread over the whole
// collection) and a track page (the records' XML and the template applied). The largest size
// is compared with the smallest.
//
// Times are the process's processor time; the medians of a few runs.
//
// Usage: collection_growth_bench FIXTURE_DIR WORK_DIR [SIZES=2000,100000] [ENTRIES=10000]

#include "bench/bench_util.h"
#include "data/catraxx_queries.h"
#include "data/collection_schema.h"
#include "data/database.h"
#include "dataserver/music_import.h"
#include "dataserver/page_maker.h"
#include "dataserver/records_xml.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

constexpr int kRuns = 3;

double cpuSeconds(const std::function<void()>& work) {
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double start = now();
    work();
    return now() - start;
}

double medianOf(const std::function<void()>& work, int runs = kRuns) {
    QList<double> times;
    for (int i = 0; i < runs; ++i) times.append(cpuSeconds(work));
    return bench::median(times);
}

// size files: the fixtures linked (hard links, so that a large library takes no room) into
// folders of one copy each.
QString makeLibrary(const QString& fixtures, const QString& folder, int size) {
    QDir(folder).removeRecursively();
    const QStringList sources = QDir(fixtures).entryList(
        {"*.mp3", "*.wma", "*.wav", "*.ogg", "*.flac", "*.m4a", "*.tta", "*.wv"}, QDir::Files);
    if (sources.isEmpty()) throw std::runtime_error("no fixtures");
    for (int i = 0; i < size; ++i) {
        const QString copy = folder + QString::asprintf("/album%05lld/", i / sources.size());
        if (i % sources.size() == 0) QDir().mkpath(copy);
        const QString source = fixtures + u'/' + sources[i % sources.size()];
        const QString target = copy + sources[i % sources.size()];
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) !=
                0 &&
            !QFile::copy(source, target))
            throw std::runtime_error("cannot make " + target.toStdString());
    }
    return folder;
}

struct Figures {
    int tracks = 0;
    double import = 0, rescan = 0, playlist = 0, page = 0;
};

// The player's look-ups for entries playlist entries over the collection's tracks.
void fillPlaylist(Database& db, int tracks, int entries) {
    std::unique_ptr<Recordset> track, album;
    for (int i = 0; i < entries; ++i) {
        const int id = 1 + int(qint64(i) * tracks / entries) % tracks;
        if (!OpenTrackDetails(db, track, id)) throw std::runtime_error("track not found");
        const int albumID = int(track->asInteger(QStringLiteral("AlbumID")));
        GetTrackArtistText(db, id, QStringLiteral(",&"));
        OpenAlbumDetails(db, album, albumID);
        GetAlbumArtistText(db, albumID, QStringLiteral(",&"));
    }
}

Figures measure(const QString& fixtures, const QString& work, int size, int entries) {
    const QString library = makeLibrary(fixtures, work + "/library", size);
    const QString collection = work + "/collection.db";
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(collection + suffix);
    CreateCollection(collection);
    const ImportOptions options{{library}, library, false};
    Figures figures;
    ImportReport report;
    figures.import = cpuSeconds([&] { report = ImportMusicFolders(collection, options); });
    figures.tracks = report.tracksAdded;
    if (!report.failures.isEmpty()) throw std::runtime_error("unreadable fixtures");
    figures.rescan = medianOf([&] { report = ImportMusicFolders(collection, options); });
    if (report.filesRead != 0) throw std::runtime_error("the rescan read files");

    Database db;
    db.open(collection);
    figures.playlist = medianOf([&] { fillPlaylist(db, figures.tracks, entries); });
    RecordsXml records(db, {});
    const QString page = QStringLiteral(QOR_SOURCE_DIR "/bench/track_page.xsl");
    const QString filter = QStringLiteral("TrackID=%1").arg(figures.tracks / 2);
    figures.page = medianOf([&] { PageMaker::transform(page, records.build(filter)); }, 21);
    QDir(library).removeRecursively();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr,
                     "Usage: collection_growth_bench FIXTURE_DIR WORK_DIR [SIZES] [ENTRIES]\n");
        return 2;
    }
    const QStringList sizes =
        QString::fromLocal8Bit(argc > 3 ? argv[3] : "2000,100000").split(u',');
    const int entries = argc > 4 ? std::max(1, atoi(argv[4])) : 10000;
    const QString work = QString::fromLocal8Bit(argv[2]);
    qputenv("TMPDIR", QFile::encodeName(work + "/tmp"));
    QDir().mkpath(work + "/tmp");
    QList<Figures> rows;
    try {
        for (const QString& size : sizes)
            rows.append(measure(argv[1], work, size.toInt(), entries));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%8s %12s %12s %14s %14s %12s\n", "tracks", "import s", "files/s", "rescan s",
                "files/s", "page ms");
    for (const Figures& f : rows)
        std::printf("%8d %12.3f %12.0f %14.4f %14.0f %12.3f   playlist of %d: %.3f s\n", f.tracks,
                    f.import, f.tracks / f.import, f.rescan, f.tracks / f.rescan, f.page * 1e3,
                    entries, f.playlist);
    const Figures& small = rows.first();
    const Figures& large = rows.last();
    std::printf("playlist of %d entries, %d against %d tracks: ratio %.2f\n", entries, large.tracks,
                small.tracks, large.playlist / small.playlist);
    std::printf("track page, %d against %d tracks: ratio %.2f\n", large.tracks, small.tracks,
                large.page / small.page);
    std::printf(
        "rescan with nothing changed, %d tracks: ours %.4f s, %d tracks %.4f s, ratio %.2f\n",
        large.tracks, large.rescan, small.tracks, small.rescan, large.rescan / small.rescan);
    return 0;
}
