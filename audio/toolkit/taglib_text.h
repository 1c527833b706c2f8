#pragma once

#include <taglib/tstring.h>

#include <QString>

// TagLib's texts as Qt texts.
inline QString toQString(const TagLib::String& s) { return QString::fromStdWString(s.toWString()); }

#include <QFile>

// The file name as the system spells it, for TagLib's file classes.
inline QByteArray localFileName(const QString& fileName) { return QFile::encodeName(fileName); }
