/*
 * Finds a companion program's executable by trying a fixed list of folders in order and returning
 * the first executable file there. ProgramPlaces::current supplies the running program's folders,
 * and any other set can be passed in.
 */
#include "platform/program_lookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace platform {

ProgramPlaces ProgramPlaces::current() {
    return {QCoreApplication::applicationDirPath(), QStringLiteral(QOR_INSTALL_BINDIR),
            qEnvironmentVariable("PATH")};
}

QString findProgram(const QString& name, const ProgramPlaces& places) {
    QStringList folders{places.executableFolder, places.installFolder};
    // Empty PATH entries are skipped, so "a::b" adds only the folders a and b.
    folders += places.searchPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder), name);
        if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
    }
    return name;
}

}  // namespace platform
