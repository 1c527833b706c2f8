#pragma once

#include "audio/toolkit/analysis.h"

#include <QByteArray>
#include <QString>

// Where an extracted cover picture goes: TmpDir + "readcover" + extension, and its type
// text ("JPG", "BMP", "GIF", "PNG"). Empty when the picture is not to be extracted.
struct CoverFile {
    QString path;
    QString type;
    bool isEmpty() const { return path.isEmpty(); }
};

CoverFile CoverFileFromMime(const QString& tmpDir, const QString& mime);
// From the file name an APEv2 cover item stores.
CoverFile CoverFileFromExtension(const QString& tmpDir, const QString& storedName);

// Writes the picture to the cover file and fills the fields for file name and type, and the
// byte count when withSize is set. Throws AudioError when the file cannot be written.
void SaveCover(const CoverFile& cover, const QByteArray& data, TagSlots& fields, bool withSize);

// The picture structure of a FLAC PICTURE block body and an Ogg METADATA_BLOCK_PICTURE
// value. Throws AudioError when a length points past the structure's end.
void ReadPictureBlock(AnalysisContext& ctx, const QByteArray& body, TagSlots& fields);
