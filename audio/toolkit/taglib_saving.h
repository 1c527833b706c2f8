#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

class FileReplacement;
class TAudioFile;

namespace TagLib {
class IOStream;
}

// What the saves through the tag library share: a failure's message, the check of the new
// file before it replaces the old one, and the cover picture to write.

// Sets the file's ErrorMsg; returns false.
bool SaveFailed(TAudioFile& audio, const QString& message);

// Runs the format's own analysis on the new file and, when it reads, puts the new file in the
// target's place. False with ErrorMsg set otherwise; the target is then as it was.
bool CommitChecked(TAudioFile& audio, FileReplacement& replacement);

// Lets `edit` change and save the tag of a copy of the file, through a stream that reports
// every failed write, then checks and commits the copy. `edit` returns false with `error` set
// when it cannot save.
using TagLibEdit = std::function<bool(TagLib::IOStream& copy, QString& error)>;
bool SaveThroughTagLib(TAudioFile& audio, const QString& fileName, const TagLibEdit& edit);

// A cover picture file to write into a tag: its bytes and MIME type ("image/jpeg"), known
// from the bytes, else from the extension.
struct PictureFile {
    QByteArray data;
    QString mime;
};

// What a save does with the front cover: keep the file's own (KeepImage with no ImageFn),
// or put the picture ImageFn names in its place, or remove it (no picture).
struct CoverChange {
    bool keep = false;
    std::optional<PictureFile> picture;
};

// Reads the picture before the save's analysis, which extracts the file's own cover to the
// place where ImageFn may name another file's. A name of no file means no picture; false
// with ErrorMsg set when the file exists but cannot be read.
bool PrepareCoverChange(TAudioFile& audio, CoverChange& change);
