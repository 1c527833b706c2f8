#pragma once

#include <taglib/tstring.h>

#include <QString>

// TagLib's texts as Qt texts.
inline QString toQString(const TagLib::String& s) { return QString::fromStdWString(s.toWString()); }

// Qt texts as TagLib's texts.
inline TagLib::String toTagLibString(const QString& s) {
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}
