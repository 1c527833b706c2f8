// FileReplacement: the new file replaces the target only when complete and only when the
// target is still the file it was; on every failure the target is byte-identical and no new
// file is left behind (except where the folder forbids removing it, see RenameFails...).

#include "audio/toolkit/file_replacement.h"

#include "tests/audio/failure_injection.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace failtest;

namespace {

const QByteArray Original = QByteArray(8192, 'o');
const QByteArray Replaced = QByteArray(100, 'n');

// Replaces the file's content with Replaced; returns "" or the error text.
QString replace(const QString& target, const std::function<void()>& beforeCommit = {}) {
    FileReplacement r(target);
    if (!r.createCopy()) return r.error();
    if (!r.file().truncate(0) || !r.file().writeAt(0, Replaced)) return "cannot write";
    if (beforeCommit) beforeCommit();
    return r.commit() ? QString() : r.error();
}

class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = nobodysFolder(testenv::root(), "music");
        target = testenv::writeFile("music/song.flac", Original);
        giveToNobody(target);
    }
    void expectUntouched(const QStringList& alsoThere = {}) {
        EXPECT_EQ(testenv::readFile(target), Original);
        EXPECT_EQ(entries(folder), QStringList{"song.flac"} + alsoThere);
    }
    QString folder, target;
};

}  // namespace

TEST_F(FileReplacementTest, ReplacesTheFileKeepingItsPermissions) {
    setMode(target, 0640);
    EXPECT_EQ(replace(target), "");
    EXPECT_EQ(testenv::readFile(target), Replaced);
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(entries(folder), QStringList{"song.flac"});
}

TEST_F(FileReplacementTest, RefusesAReadOnlyFileEvenForRoot) {
    setMode(target, 0444);
    EXPECT_EQ(replace(target), "File is read-only");
    EXPECT_EQ(runLimited({.asNobody = true}, [&] { return replace(target); }), "File is read-only");
    expectUntouched();
    EXPECT_EQ(modeOf(target), 0444u);
}

TEST_F(FileReplacementTest, UnwritableFolderLeavesTheFileAlone) {
    setMode(folder, 0555);
    EXPECT_EQ(runLimited({.asNobody = true}, [&] { return replace(target); }),
              "Cannot create a new file beside it: Permission denied");
    expectUntouched();
}

TEST_F(FileReplacementTest, SizeLimitLeavesTheFileAloneAndNoNewFile) {
    const QString error = runLimited({.maxFileSize = 4096}, [&] { return replace(target); });
    EXPECT_EQ(error, "Cannot copy the file: File too large");
    expectUntouched();
}

TEST_F(FileReplacementTest, RenameFailsLeavingTheOriginal) {
    // The folder turns read-only after the new file was made: the rename fails, and the new
    // file cannot be removed either, which is the one case that leaves it behind.
    const QString error = runLimited({.asNobody = true}, [&] {
        return replace(target, [&] { ::chmod(QFile::encodeName(folder).constData(), 0555); });
    });
    EXPECT_EQ(error, "Cannot replace the file: Permission denied");
    EXPECT_EQ(testenv::readFile(target), Original);
    const QStringList names = entries(folder);
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0].startsWith(".song.flac.qor-") && names[0].endsWith(".flac"));
}

TEST_F(FileReplacementTest, VanishedOrChangedFileIsNotReplaced) {
    EXPECT_EQ(replace(target, [&] { QFile::remove(target); }),
              "The file was removed or changed during the save");
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(entries(folder), QStringList{});

    testenv::writeFile("music/song.flac", Original);
    EXPECT_EQ(replace(target,
                      [&] {
                          QFile file(target);
                          ASSERT_TRUE(file.open(QIODevice::Append));
                          file.write("more");
                      }),
              "The file was removed or changed during the save");
    EXPECT_EQ(testenv::readFile(target), Original + "more");
    EXPECT_EQ(entries(folder), QStringList{"song.flac"});
}

TEST_F(FileReplacementTest, OpenForUpdateRefusesWhatCreateRefuses) {
    QString error;
    setMode(target, 0444);
    EXPECT_FALSE(OpenForUpdate(target, error).isOpen());
    EXPECT_EQ(error, "File is read-only");
    EXPECT_FALSE(OpenForUpdate(folder + "/missing.flac", error).isOpen());
    EXPECT_EQ(error, "File not found: No such file or directory");
    setMode(target, 0644);
    EXPECT_TRUE(OpenForUpdate(target, error).isOpen());
}
