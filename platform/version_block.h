#pragma once

#include <QMap>
#include <QString>

namespace platform {

// Reads the version block (FileVersion, ProductVersion, ProductName, LegalCopyright) that
// every executable of ours carries in its ".qor_version" ELF section, without running the
// file. Throws std::runtime_error when the file cannot be read or holds no such block.
QMap<QString, QString> readVersionBlock(const QString& fileName);

}  // namespace platform
