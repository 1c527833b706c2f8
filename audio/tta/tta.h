#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

// The True Audio, tagged through the ID3v2 and ID3v1 tags (id3v2/).
void AnalyzeTta(AnalysisContext& ctx);
bool SaveTtaTag(TAudioFile& audio, const QString& fileName);
bool RemoveTtaTag(TAudioFile& audio, const QString& fileName);
