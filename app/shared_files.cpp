/*
 * Locates files shipped beside the program: for a program in /opt/qor/bin the folder is
 * /opt/qor/share/qor/, because cleanPath folds "bin/.." away. Icons come from the desktop theme
 * first.
 */
#include "app/shared_files.h"

#include <QCoreApplication>
#include <QDir>

QString SharedFilesFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/qor")) +
           u'/';
}

QIcon PlayerIcon(const QString& themeName) {
    return QIcon::fromTheme(themeName, QIcon(SharedFilesFolder() + QStringLiteral("icons/") +
                                             themeName + QStringLiteral(".png")));
}

QString PicturePath(const QString& picture) {
    return SharedFilesFolder() + QStringLiteral("pictures/") + picture;
}
