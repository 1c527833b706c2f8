#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Database;
class QXmlStreamWriter;

// Where the files a page refers to are found and written.
struct RecordsOptions {
    // Write pictures stored in the collection as files into extractFolder and refer to them.
    bool extractImages = false;
    QString extractFolder;
    // The bases of relative audio folders and of relative picture file names.
    QString audioFolder;
    QString imageFolder;
};

// Builds the XML document of the records a filter selects (grammar and layout in
// dataserver/README.md). Text from the collection is written as XML text, so markup in a
// title stays text. Throws std::runtime_error for a filter it does not understand and
// DatabaseError when the collection cannot be read.
class RecordsXml {
public:
    // A search page lists at most this many tracks.
    static constexpr int kSearchLimit = 200;

    RecordsXml(Database& db, RecordsOptions options);

    // stripLinks is handed to the templates as the root attribute StripLinks ("1"/"0").
    QByteArray build(const QString& filter, bool stripLinks = false);
    // The picture files written so far.
    const QStringList& writtenFiles() const { return written_; }

private:
    void writeTrack(QXmlStreamWriter& w, qint64 trackID, bool withAlbum);
    void writeAlbum(QXmlStreamWriter& w, qint64 albumID, bool withTracks);
    void writeArtist(QXmlStreamWriter& w, qint64 artistID);
    void writeGeneral(QXmlStreamWriter& w);
    // The tracks the statement selects (their TrackID), each with its album.
    void writeSearch(QXmlStreamWriter& w, const QString& statement);
    void writeArtists(QXmlStreamWriter& w, const QString& linkTable, const QString& idColumn,
                      qint64 id);
    void writeRating(QXmlStreamWriter& w, qint64 ratingID);
    void writeImages(QXmlStreamWriter& w, qint64 albumID);
    QString extract(const QString& name, const QByteArray& bytes);

    Database& db_;
    RecordsOptions options_;
    QStringList written_;
};
