#pragma once

#include "audio/toolkit/analysis.h"

// WavPack version 4. Its tag is APEv2 (ape/).
void AnalyzeWavPack(AnalysisContext& ctx);
