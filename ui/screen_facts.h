#pragma once

struct TAPPinformation;

// The primary screen's size in pixels; 0 without a screen.
int GetScreenWidth();
int GetScreenHeight();

// Writes the style's scroll-bar widths and the screen's size into info. The programs call it
// on APPinformation once the data module is created.
void FillScreenFacts(TAPPinformation& info);
