#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/byte_source.h"

namespace TagLib::ID3v2 {
class Tag;
}

// Fills the ID3v2 tables and fields of the record from a loaded tag (MP3 and WAV).
// False with ctx.note set when there is no tag to read.
bool ReadId3v2Tags(AnalysisContext& ctx, TagLib::ID3v2::Tag* tag);
// The same for a file whose only tag library reader is the ID3v2 one (TTA).
bool ReadId3v2Tags(AnalysisContext& ctx, ByteSource& file);
