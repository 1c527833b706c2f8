/*
 * Small queries about the host and user from POSIX calls, /etc/os-release and /proc, and a helper
 * that hands files or addresses to Qt's desktop services.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace platform {

QString hostName() {
    char name[256] = {};
    // Passing one byte less keeps the buffer's last byte zero, so the name stays terminated even
    // if it is truncated.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return QString::fromLocal8Bit(name);
}

QString loginName() {
    if (const passwd* entry = getpwuid(getuid())) return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QString osVersionText() {
    QString name = QStringLiteral("Linux");
    QFile release(QStringLiteral("/etc/os-release"));
    if (release.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : release.readAll().split('\n')) {
            if (!line.startsWith("PRETTY_NAME=")) continue;
            // Skips the 12 characters of "PRETTY_NAME=" and strips quotes. PRETTY_NAME="X 1" with
            // kernel release 6.1 gives "X 1 6.1". Without the file or key the name stays "Linux".
            name = QString::fromUtf8(line.mid(12)).remove(u'"');
            break;
        }
    }
    utsname system{};
    if (uname(&system) == 0) name += u' ' + QString::fromLocal8Bit(system.release);
    return name;
}

QStringList runningExecutablePaths() {
    QStringList paths;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid) continue;
        // Only numeric entries are processes. An exe link that cannot be read gives an empty
        // target and is skipped.
        const QString target = QFileInfo(proc.filePath(entry) + "/exe").symLinkTarget();
        if (!target.isEmpty()) paths.append(target);
    }
    return paths;
}

bool openWithDesktop(const QString& fileOrUrl) {
    const QUrl url = QFileInfo::exists(fileOrUrl) ? QUrl::fromLocalFile(fileOrUrl)
                                                  : QUrl::fromUserInput(fileOrUrl);
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace platform
