#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

// FLAC: the stream facts and the metadata blocks.
void AnalyzeFlac(AnalysisContext& ctx);
bool SaveFlacTag(TAudioFile& audio, const QString& fileName);
bool RemoveFlacTag(TAudioFile& audio, const QString& fileName);
