#pragma once

#include "tests/audio/audio_test_support.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

// What the tag-saving tests share: copies of the fixtures, reading a saved file back, and
// the failures they inject. Each test case runs in a process of its own, so a size limit or
// a dropped privilege ends with the case.
namespace savetest {

using namespace audiotest;

// The files a save left beside the target.
inline QStringList strayFiles(const QString& file) {
    return QDir(QFileInfo(file).path())
        .entryList({"*.qor-*"}, QDir::Files | QDir::Hidden | QDir::System);
}

// From here on the process runs as the unprivileged user "nobody", which owns the test's
// folder, so the kernel's permission checks apply as they do for a user. A process that is
// not root is unprivileged already.
inline void becomeUnprivileged() {
    if (::geteuid() != 0) return;
    constexpr uid_t Nobody = 65534;
    const std::filesystem::path root = testenv::root().toStdString();
    ASSERT_EQ(::chown(root.c_str(), Nobody, Nobody), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::setresgid(Nobody, Nobody, Nobody), 0);
    ASSERT_EQ(::setresuid(Nobody, Nobody, Nobody), 0);
}

// No file may grow past `bytes` from here on: a write beyond fails with EFBIG, as on a full
// disk, instead of ending the process.
inline void limitFileSize(qint64 bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

// A picture of `size` bytes that starts as a PNG does.
inline QByteArray pngPicture(int size) {
    QByteArray data("\x89PNG\r\n\x1a\n", 8);
    for (int i = data.size(); i < size; ++i) data += char(i * 7 + 3);
    return data;
}

// A reader like the player's, into a folder of the test's own.
inline TAudioFile readerFor(const QString& tmpFolder) {
    TAudioFile audio;
    audio.TmpDir = tmpFolder + "/";
    QDir().mkpath(tmpFolder);
    return audio;
}

}  // namespace savetest
