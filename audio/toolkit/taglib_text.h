#pragma once

#include <taglib/tstring.h>

#include <QString>

// TagLib's texts as Qt texts. Tag texts are nearly always within the basic plane, which
// takes a plain copy; Qt's general conversion is far slower.
inline QString toQString(const TagLib::String& s) {
    const wchar_t* text = s.toCWString();
    const qsizetype size = qsizetype(s.size());
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        if (uint32_t(text[i]) > 0xFFFF) return QString::fromWCharArray(text, size);
        out[i] = QChar(char16_t(text[i]));
    }
    return result;
}

// Qt texts as TagLib's texts.
inline TagLib::String toTagLibString(const QString& s) {
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}
