#pragma once

#include "audio/toolkit/analysis.h"

// Musepack stream versions 7 and 8 (older ones are refused). Its tag is APEv2 (ape/).
void AnalyzeMusepack(AnalysisContext& ctx);
