#pragma once

// Failures a save must survive, made real: the work runs in a child process that may give up
// root (so that the kernel's permission checks apply, as tests run as root) and may carry a
// limit on the size of files it writes (a full disk), while the test process keeps its
// rights to look at and clean up what is left.

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace failtest {

constexpr uid_t Nobody = 65534;

struct Limits {
    bool asNobody = false;
    qint64 maxFileSize = -1;  // bytes a written file may reach, -1 for no limit
};

// Runs work in a child under the limits and returns the text it returned.
inline QString runLimited(const Limits& limits, const std::function<QString()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        bool ready = true;
        if (limits.maxFileSize >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
            const rlimit limit{rlim_t(limits.maxFileSize), rlim_t(limits.maxFileSize)};
            ready = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        if (limits.asNobody)
            ready = ready && ::setgroups(0, nullptr) == 0 &&
                    ::setresgid(Nobody, Nobody, Nobody) == 0 &&
                    ::setresuid(Nobody, Nobody, Nobody) == 0;
        const QByteArray text = ready ? work().toUtf8() : QByteArray("cannot set the limits");
        [[maybe_unused]] const ssize_t written = ::write(channel[1], text.constData(), text.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the child died";
    return QString::fromUtf8(text);
}

// A folder that the unprivileged user owns, reachable through the test's own folder.
inline QString nobodysFolder(const QString& testRoot, const QString& name) {
    const QString folder = testRoot + "/" + name;
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(testRoot).constData(), 0711);
    EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), Nobody, Nobody), 0);
    return folder;
}

inline void giveToNobody(const QString& path) {
    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), Nobody, Nobody), 0);
}

inline void setMode(const QString& path, mode_t mode) {
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

inline mode_t modeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// The names in a folder, hidden ones included.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace failtest
