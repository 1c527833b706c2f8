#pragma once

#include "audio/toolkit/analysis.h"

// Musepack stream version 7. Its tag is APEv2 (ape/).
void AnalyzeMusepack(AnalysisContext& ctx);
