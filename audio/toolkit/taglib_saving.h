#pragma once

#include <functional>

#include <QString>

class TAudioFile;

namespace TagLib {
class IOStream;
}

// Lets `edit` change and save the tag of a copy of the file, through a stream that reports
// every failed write, then checks and commits the copy. `edit` returns false with `error` set
// when it cannot save.
using TagLibEdit = std::function<bool(TagLib::IOStream& copy, QString& error)>;
bool SaveThroughTagLib(TAudioFile& audio, const QString& fileName, const TagLibEdit& edit);
