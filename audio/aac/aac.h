#pragma once

#include "audio/toolkit/analysis.h"

// AAC in ADIF or ADTS streams. Its tag is APEv2 (ape/).
void AnalyzeAac(AnalysisContext& ctx);
