/*
 * Imports music folders into the collection incrementally. The Import class walks the folders with
 * raw directory reads and one stat per audio file, grouping files by folder. plan() compares each
 * file's size and modification time with the known files the writer loaded, keeping only new or
 * changed ones to read. Each folder is then read with one TAudioFile and written in its own
 * transaction. After all folders are done, known files under the roots that were not found are
 * marked missing or removed. known_, found_, knownFound_ and report_ carry state across these
 * steps, so plan must precede importFolder, and handleGoneFiles must come last.
 */
#include "dataserver/music_import.h"

#include "audio/audio_file.h"
#include "audio/formats.h"
#include "data/catraxx_queries.h"
#include "data/database.h"
#include "data/database_error.h"
#include "dataserver/collection_writer.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace {

// An audio file found in a folder.
struct FoundFile {
    QString path;  // absolute
    qint64 size = 0;
    // Comparing this with the stored value is how a changed file is detected.
    qint64 modified = 0;  // milliseconds since the epoch
};

// One folder's audio files, by name, and those of them an import has to read.
struct FolderFiles {
    QString folder;
    QList<FoundFile> files;
    // Filled by plan: files of files that are unknown or whose size or time differ.
    QList<FoundFile> toRead;
};

QString absoluteFolder(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Adds the audio files in folder and below to byFolder: one directory read and one status
// per audio file, so that a rescan of an unchanged library costs little more than this walk.
void collectAudioFiles(const QString& folder, QMap<QString, QList<FoundFile>>& byFolder) {
    // An unreadable folder is skipped silently, along with everything below it.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    QStringList subfolders;
    QList<FoundFile> files;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == u"." || name == u"..") continue;
        // DT_UNKNOWN and DT_LNK do not tell whether the entry is a folder, so those entries are
        // stat'ed too.
        const bool maybeFolder =
            entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK;
        const bool audio = FormatOfFile(name).id != UNKNOWN;
        struct stat status {};
        // Entries that are neither audio nor possibly folders are skipped without a stat call. A
        // stat failure skips the entry. Flag 0 follows symlinks, so links to folders are walked.
        if ((!audio && !maybeFolder) || ::fstatat(::dirfd(dir), entry->d_name, &status, 0) != 0)
            continue;
        // The time is in milliseconds: 12 s plus 345678901 ns gives 12345.
        if (S_ISDIR(status.st_mode))
            subfolders.append(folder + u'/' + name);
        else if (audio && S_ISREG(status.st_mode))
            files.append({folder + u'/' + name, qint64(status.st_size),
                          qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000});
    }
    ::closedir(dir);
    // Only folders holding audio files get an entry.
    if (!files.isEmpty()) byFolder.insert(folder, files);
    for (const QString& subfolder : std::as_const(subfolders))
        collectAudioFiles(subfolder, byFolder);
}

// The audio files below the folders, folder by folder in path order.
QList<FolderFiles> audioFilesIn(const QStringList& folders) {
    // The QMap keeps folders in path order for the import.
    QMap<QString, QList<FoundFile>> byFolder;
    for (const QString& folder : folders) collectAudioFiles(absoluteFolder(folder), byFolder);
    QList<FolderFiles> result;
    for (auto it = byFolder.begin(); it != byFolder.end(); ++it) {
        std::sort(it->begin(), it->end(),
                  [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
        result.append({it.key(), *it, {}});
    }
    return result;
}

// Names of a tag that may list several, separated by ";".
QStringList namesOf(const QString& text) {
    QStringList names;
    // "A; B;a" yields A and B: the later "a" is dropped as a case-insensitive duplicate, keeping
    // the first spelling.
    for (const QString& part : text.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) names.append(name);
    }
    return names;
}

// "3" and "3/12" are 3.
int numberOf(const QString& text) { return text.section(u'/', 0, 0).trimmed().toInt(); }

// AlbumImage.ImageType of the reader's picture type ("JPG"); -1 for others.
int coverTypeOf(const QString& type) {
    static const QStringList types = {QStringLiteral("BMP"), QStringLiteral("GIF"),
                                      QStringLiteral("JPG"), QStringLiteral("PNG")};
    // The result is the list index, BMP 0 to PNG 3, so "jpg" gives 2.
    return int(types.indexOf(type.trimmed().toUpper()));
}

ImportedTrack trackOf(const TAudioFile& reader, const FoundFile& file) {
    ImportedTrack track;
    track.path = file.path;
    track.size = file.size;
    track.modified = file.modified;
    track.title = reader.TrackTitle.trimmed();
    // With no title tag, "01 Song.live.flac" gives "01 Song.live".
    if (track.title.isEmpty()) track.title = QFileInfo(file.path).completeBaseName();
    track.albumTitle = reader.AlbumTitle.trimmed();
    track.genre = reader.Genre.trimmed();
    track.released = reader.Released.trimmed();
    track.label = reader.AlbumLabel.trimmed();
    track.artists = namesOf(reader.TrackArtist);
    track.albumArtists = namesOf(reader.AlbumArtist);
    track.composers = namesOf(reader.Composer);
    track.conductors = namesOf(reader.Conductor);
    track.lyricists = namesOf(reader.Lyricist);
    track.orchestras = namesOf(reader.Orchestra);
    track.number = numberOf(reader.TrackNo);
    track.disc = numberOf(reader.DiscNo);
    track.seconds = reader.DurationSecs;
    track.coverType = coverTypeOf(reader.ImageType);
    QFile cover(reader.ImageFn.trimmed());
    // The cover is read only for a known picture type whose file opens; otherwise it stays empty.
    if (track.coverType >= 0 && cover.open(QIODevice::ReadOnly)) track.cover = cover.readAll();
    return track;
}

class Import {
public:
    // options and progress are kept by reference and must outlive the Import; ImportMusicFolders
    // keeps them alive for run().
    Import(const QString& databaseFile, const ImportOptions& options,
           const ImportProgress& progress)
        : writer_(databaseFile), options_(options), progress_(progress) {}

    ImportReport run() {
        QList<FolderFiles> folders = audioFilesIn(options_.folders);
        const int total = plan(folders);
        for (const FolderFiles& folder : std::as_const(folders)) {
            importFolder(folder, total);
            // Returning here skips handleGoneFiles, so files in unvisited folders are not marked
            // gone.
            if (report_.cancelled) return report_;
        }
        handleGoneFiles();
        return report_;
    }

private:
    // Picks the files to read; returns their number.
    int plan(QList<FolderFiles>& folders) {
        int total = 0;
        for (FolderFiles& folder : folders)
            for (const FoundFile& file : std::as_const(folder.files)) {
                found_.insert(file.path);
                const auto it = known_.constFind(file.path);
                // Lets handleGoneFiles skip its scan when every known file was found again.
                knownFound_ += it != known_.constEnd();
                // A known file with equal size and time is not read again; one that grew or was
                // touched is.
                if (it == known_.constEnd() || it->size != file.size ||
                    it->modified != file.modified)
                    folder.toRead.append(file);
            }
        for (const FolderFiles& folder : std::as_const(folders)) {
            report_.filesFound += int(folder.files.size());
            total += int(folder.toRead.size());
        }
        return total;
    }

    // Reads the folder's new and changed files, then writes them in one transaction.
    void importFolder(const FolderFiles& folder, int total) {
        QList<ImportedTrack> tracks;
        // Reset for each folder: after the first track with a cover, later files of the folder
        // skip the picture.
        reader_.ReadCover = true;
        for (const FoundFile& file : folder.toRead) {
            // done is the number of files read so far in the whole import. The call comes before
            // the read, so cancelling keeps the folder's earlier tracks.
            if (progress_ && !progress_(report_.filesRead, total, file.path)) {
                report_.cancelled = true;
                break;
            }
            ++report_.filesRead;
            if (!reader_.ReadFromFile(file.path)) {
                // A failed read counts in filesRead but adds no track.
                report_.failures.append({file.path, reader_.ErrorMsg});
                continue;
            }
            tracks.append(trackOf(reader_, file));
            if (!tracks.last().cover.isEmpty()) reader_.ReadCover = false;
        }
        // Runs even after a cancel, so the tracks read from this folder are committed.
        write(folder, tracks);
    }

    void write(const FolderFiles& folder, const QList<ImportedTrack>& tracks) {
        QList<int> returning;
        for (const FoundFile& file : folder.files) {
            const auto it = known_.constFind(file.path);
            // Known files that were marked missing and are found again get their mark cleared.
            if (it != known_.constEnd() && it->missing) returning.append(it->trackID);
        }
        if (tracks.isEmpty() && returning.isEmpty()) return;
        writer_.begin();
        for (int trackID : std::as_const(returning)) writer_.setMissing(trackID, false);
        QSet<int> albums;
        for (const ImportedTrack& track : tracks) {
            // value() gives a default KnownFile for a new path, whose trackID of 0 counts as
            // added.
            const int known = known_.value(track.path).trackID;
            albums.insert(writer_.writeTrack(track, known, options_.audioFolder));
            // tracksUpdated is cumulative, so after one update every later folder also runs
            // removeEmptyAlbums.
            ++(known ? report_.tracksUpdated : report_.tracksAdded);
        }
        for (int album : std::as_const(albums)) writer_.addFolderCover(album, folder.folder);
        if (report_.tracksUpdated > 0) writer_.removeEmptyAlbums();
        writer_.commit();
    }

    // Tracks of the imported folders whose files were not found.
    void handleGoneFiles() {
        // If every known file was found, none can be gone.
        if (knownFound_ == known_.size()) return;
        QStringList roots;
        // The trailing slash keeps /music/a from matching files under /music/ab.
        for (const QString& folder : options_.folders) roots.append(absoluteFolder(folder) + u'/');
        QStringList gone;
        for (auto it = known_.constBegin(); it != known_.constEnd(); ++it) {
            const bool inFolders = std::any_of(roots.cbegin(), roots.cend(), [&](const QString& r) {
                return it.key().startsWith(r);
            });
            if (inFolders && !found_.contains(it.key())) gone.append(it.key());
        }
        (options_.removeMissing ? report_.tracksRemoved : report_.tracksMissing) = int(gone.size());
        if (gone.isEmpty()) return;
        writer_.begin();
        for (const QString& path : std::as_const(gone)) {
            // A track already marked missing is not written again unless it is removed.
            const KnownFile& file = known_[path];
            if (options_.removeMissing)
                writer_.removeTrack(file.trackID);
            else if (!file.missing)
                writer_.setMissing(file.trackID, true);
        }
        if (options_.removeMissing) writer_.removeEmptyAlbums();
        writer_.commit();
    }

    CollectionWriter writer_;
    const ImportOptions& options_;
    const ImportProgress& progress_;
    // Depends on writer_ being declared before known_, so the database is open when knownFiles()
    // runs.
    QHash<QString, KnownFile> known_ = writer_.knownFiles();
    QSet<QString> found_;
    qsizetype knownFound_ = 0;  // of the files found, those known before
    TAudioFile reader_;
    ImportReport report_;
};

}  // namespace

// For example: "/m/x.mp3: bad header", then "10 audio files, 3 read: 2 tracks added, 0 updated,
// …".
QString ImportReport::text() const {
    QString text;
    for (const ImportFailure& failure : failures)
        text += failure.path + QStringLiteral(": ") + failure.error + u'\n';
    text += QStringLiteral(
                "%1 audio files, %2 read: %3 tracks added, %4 updated, %5 missing, %6 removed, "
                "%7 files could not be read.")
                .arg(filesFound)
                .arg(filesRead)
                .arg(tracksAdded)
                .arg(tracksUpdated)
                .arg(tracksMissing)
                .arg(tracksRemoved)
                .arg(failures.size());
    if (cancelled) text += QStringLiteral(" The import was cancelled.");
    return text;
}

ImportReport ImportMusicFolders(const QString& databaseFile, const ImportOptions& options,
                                const ImportProgress& progress) {
    return Import(databaseFile, options, progress).run();
}

int CreateImportPlaylist(const QString& databaseFile, const QStringList& folders,
                         const QString& title) {
    Database db;
    db.open(databaseFile);
    const auto files = db.openRecordset(QStringLiteral(
        "SELECT ImportedFile.TrackID, ImportedFile.Path FROM ImportedFile "
        "JOIN Track ON Track.TrackID = ImportedFile.TrackID "
        "JOIN Album ON Album.AlbumID = Track.AlbumID WHERE ImportedFile.Missing = 0 "
        "ORDER BY Album.Title, Album.AlbumID, Track.DiscNumber, Track.\"Index\", Track.TrackID"));
    QStringList trackIDs;
    for (; !files->eof(); files->moveNext()) {
        const QString path = files->value(1).toString();
        const bool inFolders =
            std::any_of(folders.begin(), folders.end(), [&](const QString& folder) {
                // The appended slash matches only paths inside the folder, not siblings that share
                // its prefix.
                return path.startsWith(QDir(folder).absolutePath() + u'/');
            });
        if (inFolders) trackIDs.append(files->value(0).toString());
    }
    // Thrown before any playlist is made.
    if (trackIDs.isEmpty()) throw DatabaseError(QStringLiteral("no tracks were imported"));
    QString error;
    AddTracksToPlaylist(db, 0, title, QStringLiteral("catraxx-dataserver"), trackIDs.join(u','),
                        error);
    if (!error.isEmpty()) throw DatabaseError(error);
    // The new playlist's ID is taken as the greatest PlaylistID once AddTracksToPlaylist returns.
    return db.openRecordset(QStringLiteral("SELECT MAX(PlaylistID) FROM Playlist"))
        ->value(0)
        .toInt();
}
