#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

// WAV, read and tagged (INFO chunks) through the tag library's RIFF classes.
void AnalyzeWav(AnalysisContext& ctx);
bool SaveWavTag(TAudioFile& audio, const QString& fileName);
bool RemoveWavTag(TAudioFile& audio, const QString& fileName);
