#pragma once

#include "audio/file_info.h"

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

class FileReplacement;
class TAudioFile;

// Steps shared by every tag save: the analysis that starts it, the cover it writes, the
// check of a new file before it replaces the old one, and numbers and pictures as bytes.

// Sets ErrorMsg and returns false.
bool SaveFailed(TAudioFile& audio, const QString& message);

// A cover picture to write into a tag.
struct CoverPicture {
    QByteArray data;
    QString extension;  // as the file name has it, with its dot: ".jpg"; empty when it has none
    // From the bytes ("image/jpeg" whatever the file name ends in), else from the extension.
    QString mime() const;
};

// What a save does with the front cover: keep the file's own (KeepImage with no ImageFn),
// write `picture`, or remove the cover (keep false, no picture).
struct CoverChange {
    bool keep = false;
    // The picture ImageFn names, or with `keep` the file's own cover as the analysis read it.
    std::optional<CoverPicture> picture;
};

// The first step of every save. The picture ImageFn names is read first: the analysis
// extracts the file's own cover to the temporary place where ImageFn may name another
// file's. Then a fresh analysis of the file (the cover read too when it is to be kept) and
// the properties laid over the slots. False with ErrorMsg set.
bool AnalyzeForSave(TAudioFile& audio, const QString& fileName, CoverChange& cover);

// Runs the format's analysis on the new file and, when it reads back, puts it in the
// target's place. False with ErrorMsg = prefix + the reason otherwise; the target is then as
// it was.
bool CommitChecked(TAudioFile& audio, FileReplacement& replacement, const QString& prefix);

void AppendLe32(QByteArray& out, uint32_t value);
void AppendBe32(QByteArray& out, uint32_t value);
void AppendBe24(QByteArray& out, uint32_t value);

// The picture structure of a FLAC PICTURE block body and an Ogg METADATA_BLOCK_PICTURE
// value: front cover, MIME type, no description, no dimensions, the picture bytes.
QByteArray PictureStructure(const CoverPicture& cover);
