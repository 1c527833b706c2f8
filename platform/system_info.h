#pragma once

#include <QString>
#include <QStringList>

// Facts about the machine and the desktop, and the desktop's opener.
namespace platform {

QString hostName();
QString loginName();
// The system's name (PRETTY_NAME of /etc/os-release) and the kernel release.
QString osVersionText();
// Full paths of the executables of all processes that can be seen in /proc.
QStringList runningExecutablePaths();
// Hands a local file, a folder or a web address to the desktop's opener.
bool openWithDesktop(const QString& fileOrUrl);

}  // namespace platform
