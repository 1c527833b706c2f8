#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/byte_source.h"
#include "audio/toolkit/tag_writers.h"

// Monkey's Audio.
void AnalyzeMonkey(AnalysisContext& ctx);

// APEv2 tags, of Monkey's Audio, Musepack, AAC and WavPack files.

// After the stream facts: checks the APE footer found by FindApeTag and reads the tag's
// items. Throws AudioError on failure.
void CheckApeTag(AnalysisContext& ctx, ByteSource& file);
// The item reader; returns false with ctx.note set on failure.
bool ReadApeTags(AnalysisContext& ctx, ByteSource& file);
bool SaveApeTag(TAudioFile& audio, const QString& fileName);
bool RemoveApeTag(TAudioFile& audio, const QString& fileName);
