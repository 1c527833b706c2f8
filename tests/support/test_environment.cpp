/*
 * setUp makes a unique temporary root with mkdtemp, creates its home, config, data, cache and
 * runtime folders, and points HOME and the XDG variables into it. It also unsets the display, bus
 * and sound variables. Every path helper builds on rootFolder, so setUp must run before any of
 * them. tearDown deletes the tree unless QOR_KEEP_TEST_DIR is set.
 */
#include "tests/support/test_environment.h"

#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testenv {
namespace {

// Empty until setUp has run; before then, path() yields "/" followed by relative.
QString rootFolder;

void setVariable(const char* name, const QString& value) {
    qputenv(name, QFile::encodeName(value));
}

}  // namespace

void setUp() {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the name of the created folder.
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/qor-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no test folder");
    rootFolder = QFile::decodeName(pattern);
    for (const char* folder : {"home/Documents", "home/.config", "home/.local/share", "cache"})
        QDir().mkpath(rootFolder + u'/' + QString::fromLatin1(folder));
    QDir().mkpath(rootFolder + QStringLiteral("/runtime"));
    ::chmod(QFile::encodeName(rootFolder + QStringLiteral("/runtime")).constData(), 0700);

    setVariable("HOME", rootFolder + QStringLiteral("/home"));
    setVariable("XDG_CONFIG_HOME", rootFolder + QStringLiteral("/home/.config"));
    setVariable("XDG_DATA_HOME", rootFolder + QStringLiteral("/home/.local/share"));
    setVariable("XDG_CACHE_HOME", rootFolder + QStringLiteral("/cache"));
    setVariable("XDG_RUNTIME_DIR", rootFolder + QStringLiteral("/runtime"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");  // dates and numbers in one known form
    // The track view's web engine runs without its sandbox in tests, which may run as root.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Unsetting these keeps tests away from the real display, bus and sound server; the private
    // services set them again while they live.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                             "PULSE_SERVER", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
        qunsetenv(name);
}

void tearDown() {
    // The empty check prevents a removal when setUp never got as far as making a folder.
    if (!rootFolder.isEmpty() && qEnvironmentVariableIsEmpty("QOR_KEEP_TEST_DIR"))
        QDir(rootFolder).removeRecursively();
}

QString root() { return rootFolder; }

QString path(const QString& relative) { return rootFolder + u'/' + relative; }

QString documentsFolder() { return path(QStringLiteral("home/Documents")); }

QString configFolder() { return path(QStringLiteral("home/.config")); }

QString writeFile(const QString& relative, const QByteArray& content) {
    // An absolute path is used as it is, and any other path is taken as relative to the root.
    const QString fileName = relative.startsWith(u'/') ? relative : path(relative);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + fileName.toStdString());
    return fileName;
}

QByteArray readFile(const QString& fileName) {
    QFile file(fileName);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace testenv
