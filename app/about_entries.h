#pragma once

#include <QList>
#include <QString>

struct TAPPinformation;
struct TCATinformation;

// The about box's texts, made from the program and collection records without a screen.
struct AboutEntry {
    QString caption;
    QString value;
    QString hint;            // empty: none
    bool smallFont = false;  // shown in an 8-point font
};

// "Program Information": the six fixed entries, then "AudioGenie" when the tag library was
// loaded and "BASS audio" with "Audio device" when the audio output was set up; each is known
// by its version text, which stays "Unknown" until then.
QList<AboutEntry> AboutEntries(const TAPPinformation& app, const TCATinformation& cat);
// "Version: 1.0.0.0 (12/13/26) Copyright ...", the date in the locale's short format.
QString AboutVersionLine(const TAPPinformation& app);
