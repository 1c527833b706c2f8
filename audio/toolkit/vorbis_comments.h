#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_fields.h"

#include <QByteArray>

// Reads a Vorbis comment block (vendor, count, comments) from data, starting at offset 0,
// into the record: the vendor into slot 0, the count into Tag.Fields, each comment by the
// family's names. Ogg: a METADATA_BLOCK_PICTURE comment is a picture, read when covers are
// wanted; unknown names are dropped. FLAC: unknown names go to the fields outside the
// known set. Returns the offset after the last comment; throws AudioError on a length that
// points past the block.
int64_t ReadVorbisComments(AnalysisContext& ctx, const QByteArray& data, FieldFamily family);
