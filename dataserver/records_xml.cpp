/*
 * Writes the XML that templates transform: build picks the root's content from the filter, and the
 * write methods nest elements, each querying db_ directly for its record. A track may contain its
 * album and an album its tracks; the bool flags stop this after one level. With extractImages set,
 * pictures stored in the collection are written as files into extractFolder as a side effect, and
 * written_ keeps each path once. QXmlStreamWriter needs an element's attributes before its first
 * child or text, which fixes the order of calls in each method.
 */
#include "dataserver/records_xml.h"

#include "data/catraxx_queries.h"
#include "data/database.h"
#include "data/file_utils.h"
#include "dataserver/search_filter.h"

#include <stdexcept>

#include <QBuffer>
#include <QDir>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

// Indexed by an image's ImageType; a type outside 0 to 3 falls back to "jpg" through QList::value,
// so type 3 gives "png" and type 7 gives "jpg".
const QStringList kImageExtensions = {QStringLiteral("bmp"), QStringLiteral("gif"),
                                      QStringLiteral("jpg"), QStringLiteral("png")};

// "Name=123" with one of the names; the id, or -1 when the filter has another name.
qint64 filterID(const QString& filter, const QString& name) {
    // The name is matched ignoring case and blanks after "=" are trimmed: "trackid= 42" gives 42
    // for TrackID, while "TrackID=x" or "TrackID=-3" throw instead of returning -1, so a known
    // name never falls through to the search grammar.
    const QString prefix = name + u'=';
    if (!filter.startsWith(prefix, Qt::CaseInsensitive)) return -1;
    bool ok = false;
    const qint64 id = filter.mid(prefix.size()).trimmed().toLongLong(&ok);
    if (!ok || id < 0)
        throw std::runtime_error(
            QStringLiteral("The filter \"%1\" needs a record number").arg(filter).toStdString());
    return id;
}

void textElement(QXmlStreamWriter& w, const QString& name, const QString& text) {
    w.writeTextElement(name, text);
}

}  // namespace

// Keeps a reference to db, which must outlive this object, and takes the options by move.
RecordsXml::RecordsXml(Database& db, RecordsOptions options)
    : db_(db), options_(std::move(options)) {}

// Writes the root Records with its three attributes, then at most one content element chosen by
// the filter; the names are tried in the order TrackID, AlbumID, ArtistPersonID, GenreID, and any
// other text goes to the search parser, which throws when it cannot read it.
QByteArray RecordsXml::build(const QString& filter, bool stripLinks) {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Records"));
    w.writeAttribute(QStringLiteral("Database"), db_.fileName());
    w.writeAttribute(QStringLiteral("Filter"), filter);
    w.writeAttribute(QStringLiteral("StripLinks"),
                     stripLinks ? QStringLiteral("1") : QStringLiteral("0"));
    const QString trimmed = filter.trimmed();
    // An empty or blank filter shows the collection overview.
    if (trimmed.isEmpty()) {
        writeGeneral(w);
    } else if (const qint64 track = filterID(trimmed, QStringLiteral("TrackID")); track >= 0) {
        writeTrack(w, track, true);
    } else if (const qint64 album = filterID(trimmed, QStringLiteral("AlbumID")); album >= 0) {
        writeAlbum(w, album, true);
    } else if (const qint64 artist = filterID(trimmed, QStringLiteral("ArtistPersonID"));
               artist >= 0) {
        writeArtist(w, artist);
    } else if (const qint64 genre = filterID(trimmed, QStringLiteral("GenreID")); genre >= 0) {
        // A genre lists its tracks by title like a search, capped at kSearchLimit.
        writeSearch(w, QStringLiteral("SELECT TrackID FROM Track WHERE PrimaryGenreID = %1 "
                                      "ORDER BY Title, TrackID LIMIT %2")
                           .arg(genre)
                           .arg(kSearchLimit));
    } else {
        writeSearch(w, SearchStatement(ParseSearchFilter(trimmed), kSearchLimit));
    }
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// An unknown TrackID writes nothing. The album is nested only when withAlbum is set and the track
// has an AlbumID, and that album is written without its tracks, so the nesting ends there.
void RecordsXml::writeTrack(QXmlStreamWriter& w, qint64 trackID, bool withAlbum) {
    const auto r = db_.openRecordset(
        QStringLiteral("SELECT t.TrackID, t.Title, t.Length, t.[Index] AS Number, t.AlbumID, "
                       "t.PrimaryGenreID, g.Genre, t.PersonalRatingID, t.PlayCount, "
                       "t.LastPlayed, t.LastModified, f.Folder, f.Filename "
                       "FROM (Track t LEFT JOIN Genre g ON g.GenreID = t.PrimaryGenreID) "
                       "LEFT JOIN AudioFileLink f ON f.TrackID = t.TrackID "
                       "WHERE t.TrackID = %1")
            .arg(trackID));
    if (r->eof()) return;
    w.writeStartElement(QStringLiteral("Track"));
    w.writeAttribute(QStringLiteral("ID"), QString::number(trackID));
    textElement(w, QStringLiteral("Title"), r->asText(QStringLiteral("Title")));
    textElement(w, QStringLiteral("Number"), r->asText(QStringLiteral("Number")));
    // A length of zero or less keeps the Seconds attribute but leaves the text empty.
    const qint64 seconds = r->asInteger(QStringLiteral("Length"));
    w.writeStartElement(QStringLiteral("Length"));
    w.writeAttribute(QStringLiteral("Seconds"), QString::number(seconds));
    w.writeCharacters(seconds > 0 ? SecondsToTimeText(int(seconds)) : QString());
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Genre"));
    w.writeAttribute(QStringLiteral("ID"), r->asText(QStringLiteral("PrimaryGenreID")));
    w.writeCharacters(r->asText(QStringLiteral("Genre")));
    w.writeEndElement();
    writeRating(w, r->asInteger(QStringLiteral("PersonalRatingID")));
    textElement(w, QStringLiteral("PlayCount"), r->asText(QStringLiteral("PlayCount")));
    textElement(w, QStringLiteral("LastPlayed"), r->asText(QStringLiteral("LastPlayed")));
    textElement(w, QStringLiteral("LastModified"), r->asText(QStringLiteral("LastModified")));
    const QString folder = r->asText(QStringLiteral("Folder"));
    const QString fileName = r->asText(QStringLiteral("Filename"));
    // AudioFile is written for each track found, including one with no AudioFileLink row; Path
    // joins audioFolder with the track's Folder and Filename.
    w.writeStartElement(QStringLiteral("AudioFile"));
    w.writeAttribute(QStringLiteral("Folder"), folder);
    w.writeAttribute(QStringLiteral("Filename"), fileName);
    w.writeAttribute(QStringLiteral("Path"), JoinPath(options_.audioFolder, folder, fileName));
    w.writeEndElement();
    writeArtists(w, QStringLiteral("ArtistTrackLink"), QStringLiteral("TrackID"), trackID);
    if (withAlbum && !r->value(QStringLiteral("AlbumID")).isNull())
        writeAlbum(w, r->asInteger(QStringLiteral("AlbumID")), false);
    w.writeEndElement();
}

// An unknown AlbumID writes nothing. Tracks, when asked for, follow the album's Index order with
// TrackID breaking ties, and each is written without its album, since that album already encloses
// it.
void RecordsXml::writeAlbum(QXmlStreamWriter& w, qint64 albumID, bool withTracks) {
    const auto r = db_.openRecordset(
        QStringLiteral("SELECT Title, PersonalRatingID, PlayCount, LastPlayed, LastModified "
                       "FROM Album WHERE AlbumID = %1")
            .arg(albumID));
    if (r->eof()) return;
    w.writeStartElement(QStringLiteral("Album"));
    w.writeAttribute(QStringLiteral("ID"), QString::number(albumID));
    textElement(w, QStringLiteral("Title"), r->asText(QStringLiteral("Title")));
    writeRating(w, r->asInteger(QStringLiteral("PersonalRatingID")));
    textElement(w, QStringLiteral("PlayCount"), r->asText(QStringLiteral("PlayCount")));
    textElement(w, QStringLiteral("LastPlayed"), r->asText(QStringLiteral("LastPlayed")));
    textElement(w, QStringLiteral("LastModified"), r->asText(QStringLiteral("LastModified")));
    writeArtists(w, QStringLiteral("ArtistAlbumLink"), QStringLiteral("AlbumID"), albumID);
    writeImages(w, albumID);
    if (withTracks) {
        const auto tracks = db_.openRecordset(
            QStringLiteral("SELECT TrackID FROM Track WHERE AlbumID = %1 ORDER BY [Index], TrackID")
                .arg(albumID));
        w.writeStartElement(QStringLiteral("Tracks"));
        for (; !tracks->eof(); tracks->moveNext())
            writeTrack(w, tracks->asInteger(QStringLiteral("TrackID")), false);
        w.writeEndElement();
    }
    w.writeEndElement();
}

// An unknown ArtistPersonID writes nothing. DISTINCT lists an album or track once even when the
// artist is linked to it several times. Albums come without their tracks while each track carries
// its album, so one album can appear both under Albums and inside a track.
void RecordsXml::writeArtist(QXmlStreamWriter& w, qint64 artistID) {
    const auto r = db_.openRecordset(
        QStringLiteral("SELECT Name FROM ArtistPerson WHERE ArtistPersonID = %1").arg(artistID));
    if (r->eof()) return;
    w.writeStartElement(QStringLiteral("Artist"));
    w.writeAttribute(QStringLiteral("ID"), QString::number(artistID));
    textElement(w, QStringLiteral("Name"), r->asText(QStringLiteral("Name")));
    const auto albums = db_.openRecordset(
        QStringLiteral("SELECT DISTINCT a.AlbumID, a.Title FROM ArtistAlbumLink l INNER JOIN "
                       "Album a ON a.AlbumID = l.AlbumID WHERE l.ArtistPersonID = %1 "
                       "ORDER BY a.Title")
            .arg(artistID));
    w.writeStartElement(QStringLiteral("Albums"));
    for (; !albums->eof(); albums->moveNext()) writeAlbum(w, albums->asInteger("AlbumID"), false);
    w.writeEndElement();
    const auto tracks = db_.openRecordset(
        QStringLiteral("SELECT DISTINCT t.TrackID, t.Title FROM ArtistTrackLink l INNER JOIN "
                       "Track t ON t.TrackID = l.TrackID WHERE l.ArtistPersonID = %1 "
                       "ORDER BY t.Title")
            .arg(artistID));
    w.writeStartElement(QStringLiteral("Tracks"));
    for (; !tracks->eof(); tracks->moveNext()) writeTrack(w, tracks->asInteger("TrackID"), true);
    w.writeEndElement();
    w.writeEndElement();
}

// Both statements that build passes end in LIMIT kSearchLimit, so the Limit attribute tells a
// template how far Count can go.
void RecordsXml::writeSearch(QXmlStreamWriter& w, const QString& statement) {
    const auto found = db_.openRecordset(statement);
    w.writeStartElement(QStringLiteral("Search"));
    w.writeAttribute(QStringLiteral("Count"), QString::number(found->recordCount()));
    w.writeAttribute(QStringLiteral("Limit"), QString::number(kSearchLimit));
    for (; !found->eof(); found->moveNext())
        writeTrack(w, found->asInteger(QStringLiteral("TrackID")), true);
    w.writeEndElement();
}

// Writes the counts TrackCount, AlbumCount, ArtistPersonCount and PlaylistCount as attributes
// before any child, then every genre by name, then the ten most recently played tracks, each with
// its album.
void RecordsXml::writeGeneral(QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("Collection"));
    for (const char* table : {"Track", "Album", "ArtistPerson", "Playlist"}) {
        const auto count =
            db_.openRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(table));
        w.writeAttribute(QString::fromLatin1(table) + QStringLiteral("Count"),
                         count->asText(QStringLiteral("N")));
    }
    const auto genres =
        db_.openRecordset(QStringLiteral("SELECT GenreID, Genre FROM Genre ORDER BY Genre"));
    w.writeStartElement(QStringLiteral("Genres"));
    for (; !genres->eof(); genres->moveNext()) {
        w.writeStartElement(QStringLiteral("Genre"));
        w.writeAttribute(QStringLiteral("ID"), genres->asText(QStringLiteral("GenreID")));
        w.writeCharacters(genres->asText(QStringLiteral("Genre")));
        w.writeEndElement();
    }
    w.writeEndElement();
    const auto recent =
        db_.openRecordset(QStringLiteral("SELECT TrackID FROM Track WHERE LastPlayed IS NOT NULL "
                                         "ORDER BY LastPlayed DESC, TrackID LIMIT 10"));
    w.writeStartElement(QStringLiteral("RecentlyPlayed"));
    for (; !recent->eof(); recent->moveNext())
        writeTrack(w, recent->asInteger(QStringLiteral("TrackID")), true);
    w.writeEndElement();
    w.writeEndElement();
}

void RecordsXml::writeArtists(QXmlStreamWriter& w, const QString& linkTable,
                              const QString& idColumn, qint64 id) {
    // linkTable and idColumn are pasted into the statement as names, so callers pass the fixed
    // pairs ArtistTrackLink with TrackID or ArtistAlbumLink with AlbumID. Artists follow the link
    // rows' rowid order, and the LEFT JOIN keeps a link whose RoleID has no ArtistRole row.
    const auto r = db_.openRecordset(
        QStringLiteral("SELECT p.ArtistPersonID, p.Name, l.RoleID, r.ArtistRole "
                       "FROM (%1 l INNER JOIN ArtistPerson p ON p.ArtistPersonID = "
                       "l.ArtistPersonID) LEFT JOIN ArtistRole r ON r.ArtistRoleID = l.RoleID "
                       "WHERE l.%2 = %3 ORDER BY l.rowid")
            .arg(linkTable, idColumn)
            .arg(id));
    w.writeStartElement(QStringLiteral("Artists"));
    // Text is the track's artist text for ArtistTrackLink and the album's for any other table; id
    // is narrowed to int for those helpers.
    w.writeAttribute(QStringLiteral("Text"),
                     linkTable == QStringLiteral("ArtistTrackLink")
                         ? GetTrackArtistText(db_, int(id), QStringLiteral(",&"))
                         : GetAlbumArtistText(db_, int(id), QStringLiteral(",&")));
    for (; !r->eof(); r->moveNext()) {
        w.writeStartElement(QStringLiteral("Artist"));
        w.writeAttribute(QStringLiteral("ID"), r->asText(QStringLiteral("ArtistPersonID")));
        w.writeAttribute(QStringLiteral("RoleID"), r->asText(QStringLiteral("RoleID")));
        w.writeAttribute(QStringLiteral("Role"), r->asText(QStringLiteral("ArtistRole")));
        w.writeCharacters(r->asText(QStringLiteral("Name")));
        w.writeEndElement();
    }
    w.writeEndElement();
}

void RecordsXml::writeRating(QXmlStreamWriter& w, qint64 ratingID) {
    // Always writes a Rating element with its ID; a ratingID of 0 or less, or one with no
    // PersonalRating row, leaves it without text or image.
    w.writeStartElement(QStringLiteral("Rating"));
    w.writeAttribute(QStringLiteral("ID"), QString::number(ratingID));
    if (ratingID > 0) {
        const auto r = db_.openRecordset(
            QStringLiteral("SELECT PersonalRating, RatingImage FROM PersonalRating "
                           "WHERE PersonalRatingID = %1")
                .arg(ratingID));
        if (!r->eof()) {
            const QByteArray picture = r->value(QStringLiteral("RatingImage")).toByteArray();
            // Rating 3 is extracted as CATraxxRating3.gif; each track or album with that rating
            // writes the same file again, and extract lists it once.
            if (options_.extractImages && !picture.isEmpty())
                w.writeAttribute(
                    QStringLiteral("Image"),
                    extract(QStringLiteral("CATraxxRating%1.gif").arg(ratingID), picture));
            w.writeCharacters(r->asText(QStringLiteral("PersonalRating")));
        }
    }
    w.writeEndElement();
}

void RecordsXml::writeImages(QXmlStreamWriter& w, qint64 albumID) {
    // Each AlbumImage row gives an Image element with Index and Type. An external picture refers
    // to ImageFilename, kept as is when it starts with "/" and otherwise joined to imageFolder; a
    // stored one gets a File only with extractImages, or else none.
    const auto r = db_.openRecordset(
        QStringLiteral("SELECT [Index], ImageType, ImageExternal, ImageCompressed, Image, "
                       "ImageFilename FROM AlbumImage WHERE AlbumID = %1 ORDER BY [Index]")
            .arg(albumID));
    w.writeStartElement(QStringLiteral("Images"));
    for (; !r->eof(); r->moveNext()) {
        const qint64 index = r->asInteger(QStringLiteral("Index"));
        const QString extension = kImageExtensions.value(
            int(r->asInteger(QStringLiteral("ImageType"))), QStringLiteral("jpg"));
        w.writeStartElement(QStringLiteral("Image"));
        w.writeAttribute(QStringLiteral("Index"), QString::number(index));
        w.writeAttribute(QStringLiteral("Type"), extension);
        if (r->asBoolean(QStringLiteral("ImageExternal"))) {
            const QString name = r->asText(QStringLiteral("ImageFilename"));
            w.writeAttribute(
                QStringLiteral("File"),
                name.startsWith(u'/') ? name : JoinPath(options_.imageFolder, {}, name));
        } else if (options_.extractImages) {
            QBuffer picture;
            // The blob is read into the buffer and, when ImageCompressed is set, decompressed
            // before writing; picture 0 of album 12 with type 2 becomes CATraxxAlbum12_0.jpg.
            ReadBlobToStream(picture, *r, QStringLiteral("Image"));
            if (r->asBoolean(QStringLiteral("ImageCompressed"))) DecompressStream(picture);
            w.writeAttribute(
                QStringLiteral("File"),
                extract(
                    QStringLiteral("CATraxxAlbum%1_%2.%3").arg(albumID).arg(index).arg(extension),
                    picture.data()));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
}

QString RecordsXml::extract(const QString& name, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // earlier file of that name unchanged. The full path returned goes into the XML, and written_
    // records it once even when it is written again.
    const QString fileName = QDir(options_.extractFolder).filePath(name);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("The picture \"%1\" cannot be written: %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    if (!written_.contains(fileName)) written_.append(fileName);
    return fileName;
}
