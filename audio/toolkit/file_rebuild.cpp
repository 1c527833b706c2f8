/*
 * Builds a tag save's new file by streaming pieces into a FileReplacement: copied ranges of the
 * analysed file and bytes from memory. The new file replaces the old one only after the analysis
 * reads it back. Any failure returns through SaveFailed with the prefix, and the replacement's
 * destructor removes the partial new file.
 */
#include "audio/toolkit/file_rebuild.h"

#include "audio/audio_file.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/file_replacement.h"
#include "audio/toolkit/tag_building.h"

namespace {

const QString FileChanged = QStringLiteral("The file was changed during the save");

// Appends one piece to out: the reason when it cannot, else empty.
QString append(FileDescriptor& out, const FileDescriptor& source, int64_t sourceSize,
               const FilePiece& piece) {
    if (const QByteArray* bytes = std::get_if<QByteArray>(&piece))
        return out.writeAll(*bytes) ? QString() : out.errorText();
    const auto [from, count] = std::get<SourceRange>(piece);
    // Written so the sum cannot overflow: from + count > sourceSize becomes from > sourceSize -
    // count. With size 100, from 90 and count 20, 90 > 80, so the range is refused as a change to
    // the file.
    if (from < 0 || count < 0 || from > sourceSize - count) return FileChanged;
    return out.copyFrom(source, from, count) ? QString() : out.errorText();
}

QString appendAll(FileDescriptor& out, const FileDescriptor& source, int64_t sourceSize,
                  const std::vector<FilePiece>& pieces, const MorePieces& more) {
    for (const FilePiece& piece : pieces)
        if (QString error = append(out, source, sourceSize, piece); !error.isEmpty()) return error;
    if (!more) return {};
    // Pieces are pulled one at a time until more returns none, so this part of the file never has
    // to be listed in memory.
    for (std::optional<FilePiece> piece = more(); piece; piece = more())
        if (QString error = append(out, source, sourceSize, *piece); !error.isEmpty()) return error;
    return {};
}

}  // namespace

bool RebuildFile(TAudioFile& audio, const QString& fileName, const QString& prefix,
                 const std::vector<FilePiece>& pieces, const MorePieces& more) {
    auto failed = [&](const QString& why) { return SaveFailed(audio, prefix + why); };
    // The replacement is created before the source is opened because create records the target's
    // identity. The check below compares the opened source against it, so a file swapped in
    // between is refused.
    FileReplacement replacement(fileName);
    if (!replacement.create()) return failed(replacement.error());
    FileDescriptor source = FileDescriptor::open(fileName);
    if (!source.isOpen()) return failed(source.errorText());
    // This is the size the analysis found, not a fresh one, and every range is checked against it.
    const int64_t size = audio.Info.FileSize;
    if (!UnchangedSinceAnalysis(source, size, &replacement.original())) return failed(FileChanged);
    QString error;
    try {
        error = appendAll(replacement.file(), source, size, pieces, more);
    } catch (const AudioError& e) {
        error = e.text();
    }
    if (!error.isEmpty()) return failed(error);
    return CommitChecked(audio, replacement, prefix);
}
