/*
 * Reads a named section from a 64-bit ELF file by memory-mapping it and walking the section
 * headers. It then splits the section's NUL-separated "key=value" entries into a map. Every read
 * is checked against the mapped size, and each problem throws std::runtime_error through fail with
 * the file name and a reason.
 */
#include "platform/version_block.h"

#include <cstring>
#include <elf.h>
#include <stdexcept>

#include <QFile>

namespace platform {
namespace {

const char kSectionName[] = ".qor_version";

[[noreturn]] void fail(const QString& fileName, const char* why) {
    throw std::runtime_error(QStringLiteral("No version information in \"%1\": %2")
                                 .arg(fileName, QString::fromUtf8(why))
                                 .toStdString());
}

template <typename T>
T readAt(const QByteArray& bytes, quint64 offset, const QString& fileName) {
    // Checked by subtraction instead of adding, so a huge offset cannot wrap around past the size.
    if (offset > quint64(bytes.size()) || sizeof(T) > quint64(bytes.size()) - offset)
        fail(fileName, "truncated file");
    T value;
    // Copied rather than cast, since the offset need not be aligned for T.
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
}

QByteArray sectionBytes(const QByteArray& bytes, const Elf64_Shdr& section,
                        const QString& fileName) {
    if (section.sh_offset > quint64(bytes.size()) ||
        section.sh_size > quint64(bytes.size()) - section.sh_offset)
        fail(fileName, "section outside the file");
    return bytes.mid(qsizetype(section.sh_offset), qsizetype(section.sh_size));
}

QByteArray findSection(const QByteArray& bytes, const QString& fileName) {
    const auto header = readAt<Elf64_Ehdr>(bytes, 0, fileName);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        fail(fileName, "not a 64-bit ELF file");
    // The section table can only be walked when its entry size matches Elf64_Shdr and the
    // string-table index lies inside it.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        fail(fileName, "no section table");
    auto sectionAt = [&](quint32 index) {
        return readAt<Elf64_Shdr>(bytes, header.e_shoff + quint64(index) * sizeof(Elf64_Shdr),
                                  fileName);
    };
    const QByteArray names = sectionBytes(bytes, sectionAt(header.e_shstrndx), fileName);
    for (quint32 i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr section = sectionAt(i);
        // Compares at most up to the end of the name table. A name must match kSectionName through
        // its terminating NUL, so ".qor_version2" does not match.
        if (section.sh_name < quint64(names.size()) &&
            std::strncmp(names.constData() + section.sh_name, kSectionName,
                         names.size() - section.sh_name) == 0)
            return sectionBytes(bytes, section, fileName);
    }
    fail(fileName, "no version block");
}

}  // namespace

QMap<QString, QString> readVersionBlock(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) fail(fileName, "file cannot be read");
    const uchar* mapped = file.map(0, file.size());
    if (!mapped) fail(fileName, "file cannot be read");
    // fromRawData does not copy, so bytes stays valid only while file is open and mapped, which is
    // within this function.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(file.size()));
    QMap<QString, QString> entries;
    for (const QByteArray& entry : findSection(bytes, fileName).split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        // Skips empty pieces, entries without '=' and entries with an empty key. A later duplicate
        // key replaces the earlier one.
        if (equals > 0)
            entries.insert(QString::fromUtf8(entry.left(equals)),
                           QString::fromUtf8(entry.mid(equals + 1)));
    }
    return entries;
}

}  // namespace platform
