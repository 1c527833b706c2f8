#pragma once

#include "tests/audio/audio_test_support.h"
#include "tests/audio/failure_injection.h"

#include <filesystem>
#include <gtest/gtest.h>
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

// Hands the test's folder and everything in it to the unprivileged user that
// failtest::runLimited runs as, so that its saves meet the permissions a user's would.
inline void giveEverythingToNobody() {
    const std::filesystem::path root = testenv::root().toStdString();
    ASSERT_EQ(::chown(root.c_str(), failtest::Nobody, failtest::Nobody), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), failtest::Nobody, failtest::Nobody), 0);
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

// Reads the file, lets `change` set properties, saves, and keeps the error text.
class SavingTest : public AudioTest {
protected:
    template <typename Change>
    bool save(const QString& path, Change change) {
        TAudioFile audio = readerFor(testenv::path("tmp"));
        EXPECT_TRUE(audio.ReadFromFile(path)) << audio.ErrorMsg.toStdString();
        change(audio);
        const bool saved = audio.SaveTag(path);
        error = audio.ErrorMsg;
        return saved;
    }
    QString error;
};

}  // namespace savetest
