#pragma once

#include "audio/file_info.h"

#include <cstdint>

#include <QByteArray>
#include <QString>

class TAudioFile;

// Steps shared by the writers that build a tag byte by byte (APEv2, FLAC, Ogg Vorbis).

// The first step of every save: a fresh analysis of the file (so that nothing of an earlier
// read steers the writer), then the properties laid over the slots. The cover is read even
// when ReadCover is off if the save is to keep it. False with ErrorMsg set.
bool AnalyzeForSave(TAudioFile& audio, const QString& fileName);
// Sets ErrorMsg and returns false.
bool SaveFailed(TAudioFile& audio, const QString& message);
// Runs the format's analysis on a file just written; false with the reason when it does not
// read back as a valid file of the format.
bool ReadsBack(const TAudioFile& audio, const QString& path, QString& reason);

void AppendLe32(QByteArray& out, uint32_t value);
void AppendBe32(QByteArray& out, uint32_t value);
void AppendBe24(QByteArray& out, uint32_t value);

// The front cover a save writes: the file named by the cover slot, when it exists.
struct CoverPicture {
    bool present = false;
    QByteArray data;
    QString extension;  // as the file name has it, with its dot: ".jpg"; empty when it has none
    // "image/png"; a JPEG picture is "image/jpeg" whatever its file name ends in.
    QString mime() const;
};
// Empty when the slot is empty or names no file; throws AudioError when the file is there
// but cannot be read.
CoverPicture ReadCoverPicture(const TagSlots& fields);
// The picture structure of a FLAC PICTURE block body and an Ogg METADATA_BLOCK_PICTURE
// value: front cover, MIME type, no description, no dimensions, the picture bytes.
QByteArray PictureStructure(const CoverPicture& cover);
