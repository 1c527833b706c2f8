#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

// Windows Media Audio, read and tagged through the tag library's ASF classes.
void AnalyzeWma(AnalysisContext& ctx);
bool SaveWmaTag(TAudioFile& audio, const QString& fileName);
bool RemoveWmaTag(TAudioFile& audio, const QString& fileName);
