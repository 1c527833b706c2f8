#pragma once

#include <taglib/tstring.h>

#include <QString>

// TagLib's texts as Qt texts.
inline QString toQString(const TagLib::String& s) {
    return QString::fromWCharArray(s.toCWString(), qsizetype(s.size()));
}
