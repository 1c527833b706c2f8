#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

// MPEG-4 audio (AAC or Apple Lossless), read and tagged through the tag library's MP4 classes.
void AnalyzeMp4(AnalysisContext& ctx);
bool SaveMp4Tag(TAudioFile& audio, const QString& fileName);
bool RemoveMp4Tag(TAudioFile& audio, const QString& fileName);
