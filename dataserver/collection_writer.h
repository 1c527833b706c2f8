#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// What the importer takes from one audio file's tags and stream.
struct ImportedTrack {
    QString path;  // absolute
    qint64 size = 0;
    qint64 modified = 0;  // milliseconds since the epoch
    QString title, albumTitle, genre, released, label;
    QStringList artists, albumArtists, composers, conductors, lyricists, orchestras;
    int number = 0, disc = 0, seconds = 0;
    QByteArray cover;  // the embedded front cover, when it was read
    int coverType = -1;
};

// A file the collection knows from an earlier import.
struct KnownFile {
    int trackID = 0;
    qint64 size = 0, modified = 0;
    bool missing = false;
};

// The importer's own connection to a collection file: finds or adds albums, artists, roles
// and genres and writes tracks, their files and links, through prepared statements. Texts
// are found again without regard to letter case, as the schema compares them. One thread.
class CollectionWriter {
public:
    // Opens the file (upgrading an older schema); throws DatabaseError when it is no
    // collection database or cannot be opened.
    explicit CollectionWriter(const QString& fileName);
    ~CollectionWriter();
    CollectionWriter(const CollectionWriter&) = delete;
    CollectionWriter& operator=(const CollectionWriter&) = delete;

    // By absolute path: every file an import has recorded.
    QHash<QString, KnownFile> knownFiles();

    void begin();
    void commit();
    // Undoes the open transaction, if any.
    void rollback() noexcept;

    // Adds a track, or replaces the tags of trackID's track keeping its plays, rating and
    // playlists. audioFolder is the base of relative folders. Returns the track's album.
    int writeTrack(const ImportedTrack& track, int trackID, const QString& audioFolder);
    // Gives album its first picture from a file beside the tracks, when it has none.
    void addFolderCover(int albumID, const QString& folder);
    void setMissing(int trackID, bool missing);
    // Removes the track with its playlist entries and play history, and recounts the
    // playlists that held it.
    void removeTrack(int trackID);
    // Removes imported albums that no longer hold a track.
    void removeEmptyAlbums();

private:
    sqlite3_stmt* statement(const char* sql);
    QVariant run(const char* sql, const QVariantList& values = {});
    QList<QVariantList> rows(const char* sql, const QVariantList& values = {});
    int idOf(QHash<QString, int>& cache, const char* find, const char* add, const QString& text);
    int albumFor(const ImportedTrack& track);
    void linkArtists(const ImportedTrack& track, int trackID);
    void addCover(int albumID, const QByteArray& picture, int type);

    sqlite3* db_ = nullptr;
    QHash<const char*, sqlite3_stmt*> statements_;  // prepared once, by their text's address
    QHash<QString, int> albums_, artists_, roles_, genres_;
};
