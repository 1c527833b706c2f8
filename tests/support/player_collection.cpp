/*
 * Builds the tone collection that the player tests use, in a fresh fixture collection. It adds one
 * artist, then one album linked to it, then one audio file and one track row per ToneTrack; the
 * track rows link to both, so the artist must exist before the album and the album before the
 * tracks. Track IDs come back in list order. Last, it writes the collection application's ini so
 * the data module finds the database and the audio folder. writePassedFile writes a passed
 * playlist in that application's line format.
 */
#include "tests/support/player_collection.h"

#include "tests/support/audio_capture.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/test_environment.h"

#include <QDir>

namespace playerfixture {
namespace {

// One name serves both the artist row and every Artist line of a passed file, so the two always
// agree.
const QString kToneArtist = QStringLiteral("Tone Maker");

int addToneArtist(const QString& database) {
    // RETURNING hands back the new row's id, which is read as an int.
    return fixture::query(database,
                          "INSERT INTO ArtistPerson (Name) VALUES (?) RETURNING ArtistPersonID",
                          {kToneArtist})
        .toInt();
}

int addToneAlbum(const QString& database, int artistID) {
    const int albumID =
        fixture::query(database, "INSERT INTO Album (Title) VALUES ('Tones') RETURNING AlbumID")
            .toInt();
    fixture::query(database, "INSERT INTO ArtistAlbumLink (AlbumID, ArtistPersonID) VALUES (?, ?)",
                   {albumID, artistID});
    return albumID;
}

int addToneTrack(const QString& database, int albumID, int artistID, int number,
                 const ToneTrack& tone) {
    // A negative storedLength stores the audio's real length. Any other value lets the collection
    // claim a different one: seconds 5 with storedLength 3 stores 3.
    const int length = tone.storedLength < 0 ? tone.seconds : tone.storedLength;
    const int trackID =
        fixture::query(database,
                       "INSERT INTO Track (Title, AlbumID, \"Index\", Length) VALUES (?, ?, ?, ?) "
                       "RETURNING TrackID",
                       {QStringLiteral("Tone %1 Hz").arg(tone.frequency), albumID, number, length})
            .toInt();
    // The folder 'Tones' is the same subfolder name that makePlayerCollection passes to makeAudio
    // for each file.
    fixture::query(database,
                   "INSERT INTO AudioFileLink (TrackID, Folder, Filename) VALUES (?, 'Tones', ?)",
                   {trackID, tone.file});
    fixture::query(database, "INSERT INTO ArtistTrackLink (TrackID, ArtistPersonID) VALUES (?, ?)",
                   {trackID, artistID});
    return trackID;
}

}  // namespace

PlayerCollection makePlayerCollection(const QList<ToneTrack>& tracks) {
    PlayerCollection collection;
    // The folder must exist before the database file can be made in it.
    QDir().mkpath(testenv::path(QStringLiteral("catraxx")));
    collection.database =
        fixture::makeCollection(testenv::path(QStringLiteral("catraxx/Music.db")));
    // It ends in "/" and is written unchanged into DefaultFolderAudio.
    collection.audioFolder = testenv::path(QStringLiteral("audio/"));
    const int artistID = addToneArtist(collection.database);
    collection.albumID = addToneAlbum(collection.database, artistID);
    for (int i = 0; i < tracks.size(); ++i) {
        const ToneTrack& tone = tracks[i];
        // For example, frequency 440, seconds 5 and amplitude 0.5 give
        // "sine=frequency=440:duration=5,volume=0.5".
        const QString sine = QStringLiteral("sine=frequency=%1:duration=%2,volume=%3")
                                 .arg(tone.frequency)
                                 .arg(tone.seconds)
                                 .arg(tone.amplitude);
        // A non-empty source replaces the sine entirely, so frequency then only shapes the track's
        // title.
        audiotest::makeAudio(QStringLiteral("Tones/") + tone.file,
                             tone.source.isEmpty() ? sine : tone.source, tone.encoder);
        // Track numbers start at 1 and follow the list order.
        collection.trackIDs.append(
            addToneTrack(collection.database, collection.albumID, artistID, i + 1, tone));
    }
    // The database is listed by file name only as entry 1, next to a DataFolder that ends in "/".
    testenv::writeFile(QStringLiteral("home/.config/Fnp/CATraxx.ini"),
                       "[Config]\nDataFolder=" + testenv::path("catraxx/").toUtf8() +
                           "\nDefaultFolderAudio=" + collection.audioFolder.toUtf8() +
                           "\n[Databases_v9]\n1=Music.db\n");
    return collection;
}

QString writePassedFile(const QString& name, const QString& database, const QString& what,
                        const QString& title, const QList<int>& trackIDs, int id) {
    // These are the list's header lines, and the lone "#" closes them.
    QStringList lines{QStringLiteral("#CATraxx EXEfile=/usr/bin/catraxx"),
                      QStringLiteral("#CATraxx Database=") + database,
                      QStringLiteral("#CATraxx Type=") + what,
                      QStringLiteral("#CATraxx ID=%1").arg(id),
                      QStringLiteral("#CATraxx Artist=") + kToneArtist,
                      QStringLiteral("#CATraxx Title=") + title,
                      QStringLiteral("#")};
    // Each track gets four lines. Its title is "Track <id>" and its path is /somewhere/<id>.flac,
    // not the collection's title and file.
    for (int trackID : trackIDs)
        lines << QStringLiteral("#CATraxx ID=%1").arg(trackID)
              << QStringLiteral("#CATraxx Artist=") + kToneArtist
              << QStringLiteral("#CATraxx Title=Track %1").arg(trackID)
              << QStringLiteral("/somewhere/%1.flac").arg(trackID);
    // Joining with CRLF and appending one more ends every line with CRLF, the last one included.
    return testenv::writeFile(name, (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
}

}  // namespace playerfixture
