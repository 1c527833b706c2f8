#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

// Turns music folders into collection records: every file of the audio formats the player
// reads becomes a track of an album, with its artists, genre and the album's front cover.
// A second import of the same folders reads only files whose size or modification time
// changed, adds new ones and marks (or, when asked, removes) tracks whose files are gone;
// plays, ratings, play history and playlists of the tracks that remain stay as they are.
// Each folder's tracks are written in one transaction, so that an import stopped at any
// point leaves whole folders and the next import finishes the rest.

struct ImportOptions {
    QStringList folders;
    // The collection's audio folder: the folders of files below it are kept relative to it.
    QString audioFolder;
    // Remove tracks whose files are gone (with their playlist entries); else they are kept
    // and marked missing.
    bool removeMissing = false;
};

struct ImportFailure {
    QString path;
    QString error;  // the audio-file reader's text
};

struct ImportReport {
    int filesFound = 0;  // audio files in the folders
    int filesRead = 0;   // new or changed, read with the audio-file reader
    int tracksAdded = 0;
    int tracksUpdated = 0;
    int tracksMissing = 0;  // kept, their files gone
    int tracksRemoved = 0;
    QList<ImportFailure> failures;  // files that could not be read; skipped
    bool cancelled = false;

    // One line per failure, then the counts.
    QString text() const;
};

// Called before each file is read: how many of the files to read are done, how many there
// are, and the file. Returning false cancels the import after the folder's files read so far.
using ImportProgress = std::function<bool(int done, int total, const QString& path)>;

// Imports the folders into the collection file databaseFile. Throws DatabaseError when the
// collection cannot be opened or written; what was committed before stays.
ImportReport ImportMusicFolders(const QString& databaseFile, const ImportOptions& options,
                                const ImportProgress& progress = {});

// Makes a new playlist of title holding the tracks imported from folders (files found),
// album by album in track order, and returns its ID. Throws DatabaseError when the
// collection cannot be opened or written, or no track of the folders is in it.
int CreateImportPlaylist(const QString& databaseFile, const QStringList& folders,
                         const QString& title);
