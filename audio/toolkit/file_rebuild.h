#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QString>

class TAudioFile;

// The tag saves that write a file anew describe the new file as pieces, each a range of the
// file as the analysis found it or bytes in memory:
//
//   RebuildFile(audio, fileName, "Writing file - ", {newTag, SourceRange{oldTagSize, rest}});

struct SourceRange {
    int64_t from = 0;
    int64_t count = 0;
};
using FilePiece = std::variant<SourceRange, QByteArray>;
// Hands out further pieces one at a time, nothing after the last: for a part of the new file
// too large to hold in memory at once. May throw AudioError.
using MorePieces = std::function<std::optional<FilePiece>()>;

// Writes `pieces`, then those `more` hands out, as the new version of fileName beside it, and
// puts it in the file's place once the format's analysis reads it back. Refuses, with "The
// file was changed during the save", a file that is no longer the one analysed and a range
// that reaches outside it. False with ErrorMsg = prefix + the reason; the file is then as it
// was and no new file is left beside it.
bool RebuildFile(TAudioFile& audio, const QString& fileName, const QString& prefix,
                 const std::vector<FilePiece>& pieces, const MorePieces& more = {});
