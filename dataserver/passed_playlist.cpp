/*
 * Builds a passed playlist as text from the Playlist, PlaylistTrack, Track and AudioFileLink
 * tables and writes it to a new file that stays on disk. Every key=value line goes through line(),
 * while each track's audio file path follows its three lines with no key. The whole text is built
 * before any file is made, so a failing query leaves no file behind.
 */
#include "dataserver/passed_playlist.h"

#include "data/catraxx_queries.h"
#include "data/database.h"
#include "data/file_utils.h"

#include <stdexcept>

#include <QFile>
#include <QTemporaryFile>
#include <QTextStream>

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// One line per text; line ends never come from the collection's texts.
QString line(const QString& key, const QString& value) {
    // Line breaks in the value become spaces and each line ends in CR LF; key "#CATraxx ID" with
    // value "7" gives "#CATraxx ID=7\r\n".
    return key + u'=' + QString(value).replace(u'\r', u' ').replace(u'\n', u' ') +
           QStringLiteral("\r\n");
}

}  // namespace

QString WritePassedPlaylist(Database& db, int playlistID, const QString& folder,
                            const QString& serverProgram, const QString& audioFolder) {
    const auto playlist = db.openRecordset(
        QStringLiteral("SELECT Title FROM Playlist WHERE PlaylistID = %1").arg(playlistID));
    if (playlist->eof()) fail(QStringLiteral("Playlist %1 does not exist").arg(playlistID));

    QString text =
        line(QStringLiteral("#CATraxx EXEfile"), serverProgram) +
        line(QStringLiteral("#CATraxx Database"), db.fileName()) +
        line(QStringLiteral("#CATraxx Type"), QStringLiteral("Playlist")) +
        line(QStringLiteral("#CATraxx ID"), QString::number(playlistID)) +
        line(QStringLiteral("#CATraxx Artist"), QString()) +
        line(QStringLiteral("#CATraxx Title"), playlist->asText(QStringLiteral("Title"))) +
        QStringLiteral("#\r\n");
    // The INNER JOIN drops playlist entries whose track is missing, the LEFT JOIN keeps tracks
    // without an audio file link, and the order follows the list's Index column.
    const auto tracks = db.openRecordset(
        QStringLiteral("SELECT pt.TrackID, t.Title, f.Folder, f.Filename "
                       "FROM (PlaylistTrack pt INNER JOIN Track t ON t.TrackID = pt.TrackID) "
                       "LEFT JOIN AudioFileLink f ON f.TrackID = pt.TrackID "
                       "WHERE pt.PlaylistID = %1 ORDER BY pt.[Index]")
            .arg(playlistID));
    for (; !tracks->eof(); tracks->moveNext()) {
        const int trackID = int(tracks->asInteger(QStringLiteral("TrackID")));
        text += line(QStringLiteral("#CATraxx ID"), QString::number(trackID)) +
                line(QStringLiteral("#CATraxx Artist"),
                     GetTrackArtistText(db, trackID, QStringLiteral(",&"))) +
                line(QStringLiteral("#CATraxx Title"), tracks->asText(QStringLiteral("Title"))) +
                JoinPath(audioFolder, tracks->asText(QStringLiteral("Folder")),
                         tracks->asText(QStringLiteral("Filename"))) +
                QStringLiteral("\r\n");
    }

    // QTemporaryFile replaces XXXXXX with unique characters; without setAutoRemove(false) the file
    // would be deleted when file goes out of scope.
    QTemporaryFile file(folder + QStringLiteral("/FNPXXXXXX.m3u"));
    file.setAutoRemove(false);
    if (!file.open())
        fail(QStringLiteral("The playlist file cannot be made: ") + file.errorString());
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // A short write or a failed flush removes the partial file before throwing, so no broken
    // playlist is left in folder.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        fail(QStringLiteral("The playlist file cannot be written: ") + file.errorString());
    }
    file.close();
    // Only the owner may read and write the file; the name returned is the generated one.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.fileName();
}
