#pragma once

#include <QString>

class TAudioFile;

// One save and one removal per format. Each runs the format's analysis on the file first,
// returns false with the file's ErrorMsg set on failure, and never leaves the file damaged.
using TagWriter = bool (*)(TAudioFile& audio, const QString& fileName);
