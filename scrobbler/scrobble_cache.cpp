/*
 * Loads and saves the scrobbler's queue of plays as XML. The root holds "song" elements, each with
 * one child per field, and an optional "rejected" element whose songs also carry a "reason".
 * Reading appends to the caller's lists and throws std::runtime_error on a file that cannot be
 * opened or on malformed XML. Writing goes through QSaveFile, and empty lists delete the file.
 */
#include "scrobbler/scrobble_cache.h"

#include <stdexcept>

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

void readField(TScrobblerData& play, QStringView name, const QString& text) {
    // Ignores unknown field names. A number that does not parse reads as 0, as toInt gives.
    if (name == u"albumartist")
        play.FAlbumArtist = text;
    else if (name == u"albumtitle")
        play.FAlbumTitle = text;
    else if (name == u"artist")
        play.FArtist = text;
    else if (name == u"duration")
        play.FDuration = text.toInt();
    else if (name == u"starttime")
        play.FStartTime = text.toInt();
    else if (name == u"title")
        play.FTitle = text;
    else if (name == u"trackid")
        play.FTrackID = text.toInt();
    else if (name == u"trackno")
        play.FTrackNo = text.toInt();
}

// Reads the "song" the reader is on; only a rejected one has a reason.
TRejectedPlay readSong(QXmlStreamReader& reader) {
    TRejectedPlay song;
    song.Play.FTrackID = 0;  // a song without "trackid" reads as 0, like every missing number
    // Reads child elements up to the song's end tag. Each child is read whole, so elements nested
    // inside a field are skipped.
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
        if (name == u"reason")
            song.Reason = text;
        else
            readField(song.Play, name, text);
    }
    return song;
}

void readRejected(QXmlStreamReader& reader, QList<TRejectedPlay>& rejected) {
    while (reader.readNextStartElement()) {
        // Skips anything other than "song" inside "rejected".
        if (reader.name() != u"song") {
            reader.skipCurrentElement();
            continue;
        }
        const TRejectedPlay song = readSong(reader);
        // A song cut short by an XML error is not kept; ReadScrobbleCache reports the error.
        if (!reader.hasError()) rejected.append(song);
    }
}

void writeFields(QXmlStreamWriter& writer, const TScrobblerData& play) {
    writer.writeTextElement(QStringLiteral("albumartist"), play.FAlbumArtist);
    writer.writeTextElement(QStringLiteral("albumtitle"), play.FAlbumTitle);
    writer.writeTextElement(QStringLiteral("artist"), play.FArtist);
    writer.writeTextElement(QStringLiteral("duration"), QString::number(play.FDuration));
    writer.writeTextElement(QStringLiteral("starttime"), QString::number(play.FStartTime));
    writer.writeTextElement(QStringLiteral("title"), play.FTitle);
    writer.writeTextElement(QStringLiteral("trackid"), QString::number(play.FTrackID));
    writer.writeTextElement(QStringLiteral("trackno"), QString::number(play.FTrackNo));
}

}  // namespace

void ReadScrobbleCache(const QString& fileName, QList<TScrobblerData>& plays,
                       QList<TRejectedPlay>& rejected) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) fail(fileName + QStringLiteral(": ") + file.errorString());
    QXmlStreamReader reader(&file);
    // The root element's name is not checked. Top-level songs go to plays, and any reasons they
    // carry are dropped.
    if (reader.readNextStartElement()) {
        while (reader.readNextStartElement()) {
            if (reader.name() == u"song") {
                const TRejectedPlay song = readSong(reader);
                if (!reader.hasError()) plays.append(song.Play);
            } else if (reader.name() == u"rejected") {
                readRejected(reader, rejected);
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // Songs read before the error stay appended to the caller's lists.
    if (reader.hasError())
        fail(QStringLiteral("%1, line %2: %3")
                 .arg(fileName)
                 .arg(reader.lineNumber())
                 .arg(reader.errorString()));
}

void WriteScrobbleCache(const QString& fileName, const QList<TScrobblerData>& plays,
                        const QList<TRejectedPlay>& rejected) {
    // With nothing to keep, the file is removed; a file that does not exist is no error.
    if (plays.isEmpty() && rejected.isEmpty()) {
        if (QFile::exists(fileName) && !QFile::remove(fileName))
            fail(fileName + QStringLiteral(": cannot be deleted"));
        return;
    }
    // QSaveFile replaces fileName only on commit. When fail throws earlier, the old file is left
    // as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(fileName + QStringLiteral(": ") + file.errorString());
    QXmlStreamWriter writer(&file);
    // Fields are written in a fixed order, and readField accepts them in any order.
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("songs"));
    for (const TScrobblerData& play : plays) {
        writer.writeStartElement(QStringLiteral("song"));
        writeFields(writer, play);
        writer.writeEndElement();
    }
    if (!rejected.isEmpty()) {
        writer.writeStartElement(QStringLiteral("rejected"));
        for (const TRejectedPlay& song : rejected) {
            writer.writeStartElement(QStringLiteral("song"));
            writeFields(writer, song.Play);
            writer.writeTextElement(QStringLiteral("reason"), song.Reason);
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndDocument();
    if (writer.hasError() || !file.commit())
        fail(fileName + QStringLiteral(": ") + file.errorString());
}
