#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

// MPEG audio (MP3), tagged through the ID3v2 and ID3v1 tags (id3v2/).
void AnalyzeMpeg(AnalysisContext& ctx);
bool SaveMpegTag(TAudioFile& audio, const QString& fileName);
bool RemoveMpegTag(TAudioFile& audio, const QString& fileName);
