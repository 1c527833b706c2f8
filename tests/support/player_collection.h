#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A collection for the player's tests: the fixture collection (fixture_collection.h) with one
// more album, "Tones" by "Tone Maker", whose tracks point at real audio files made at test
// time, one tone each, so that a recording of the sink tells which track played.
namespace playerfixture {

struct ToneTrack {
    QString file;              // file name in the audio folder, e.g. "a.flac"
    int frequency = 440;       // Hz
    int seconds = 5;           // length of the audio
    int storedLength = -1;     // the collection's Length; -1: seconds
    QStringList encoder = {};  // more ffmpeg output options (codec, -metadata, ...)
    double amplitude = 0.5;    // of the sine, 0 to 1
    QString source = {};       // a lavfi source in place of the sine
};

struct PlayerCollection {
    QString database;     // the collection file
    QString audioFolder;  // the collection application's "DefaultFolderAudio", with "/"
    int albumID = 0;
    QList<int> trackIDs;  // one per tone track, in order
};

// Makes the collection "catraxx/Music.db" in the test folder with the tone tracks and their
// audio files, and writes the collection application's settings so that the data module
// finds the database ("Databases_v9" 1) and the audio folder.
PlayerCollection makePlayerCollection(const QList<ToneTrack>& tracks);

// Writes a passed playlist file as the collection application does: the three header lines,
// the "#CATraxx ID/Artist/Title" lines of the list, "#", then per track its id line, artist
// line, title line and path line. what is "Playlist" or "Album"; id the album's id for an
// album. Returns its path (in the test folder).
QString writePassedFile(const QString& name, const QString& database, const QString& what,
                        const QString& title, const QList<int>& trackIDs, int id = 0);

}  // namespace playerfixture
