#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

// Ogg Vorbis: the stream facts and the Vorbis comment header.
void AnalyzeOggVorbis(AnalysisContext& ctx);
bool SaveOggVorbisTag(TAudioFile& audio, const QString& fileName);
bool RemoveOggVorbisTag(TAudioFile& audio, const QString& fileName);
