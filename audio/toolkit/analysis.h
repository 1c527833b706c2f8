#pragma once

#include "audio/file_info.h"

#include <stdexcept>

#include <QString>

// What every format analysis works with: the file, the record it fills and the reading
// options. An analysis fills ctx.info and runs its format's tag reader. It throws AudioError
// with the message the user sees when the file cannot be used; a note that does not fail the
// read goes to `note`.
struct AnalysisContext {
    QString fileName;
    FileInfo& info;
    bool readCover = true;
    bool computeMd5 = false;
    QString tmpDir;  // with trailing separator
    QString note;
};

class AudioError : public std::runtime_error {
public:
    explicit AudioError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// "Mono", "Stereo", "6 channels"; "Unknown" for a count of 0.
inline QString ChannelCountText(int channels) {
    switch (channels) {
        case 0: return "Unknown";
        case 1: return "Mono";
        case 2: return "Stereo";
        default: return QString::number(channels) + " channels";
    }
}
