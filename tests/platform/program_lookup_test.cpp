/*
 * Tests findProgram, which searches beside the executable, then the install prefix, then each PATH
 * folder in order, and returns the first path that is an executable regular file, or the bare name
 * when none is. Each case builds its own folder tree from its table row before the lookup.
 */
#include "platform/program_lookup.h"

#include "tests/support/test_environment.h"

#include <array>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// What a place holds under the program's name.
enum class Holds { Nothing, Program, PlainFile, Folder };

// The places in lookup order: beside the executable, the install folder, two PATH folders.
const std::array<QString, 4> kPlaces = {QStringLiteral("beside"), QStringLiteral("prefix"),
                                        QStringLiteral("path1"), QStringLiteral("path2")};
const QString kName = QStringLiteral("qor-probe");

// Nothing makes only the folder, Folder makes a directory under the program's name, PlainFile a
// script without execute permission, and Program the same script made executable by its owner.
void put(const QString& folder, Holds what) {
    const QString file = folder + u'/' + kName;
    switch (what) {
        case Holds::Nothing: QDir().mkpath(folder); break;
        case Holds::Folder: QDir().mkpath(file); break;
        case Holds::PlainFile: testenv::writeFile(file, "#!/bin/sh\n"); break;
        case Holds::Program:
            testenv::writeFile(file, "#!/bin/sh\n");
            // setPermissions replaces the whole set, so read and write are listed besides execute.
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            break;
    }
}

}  // namespace

TEST(ProgramLookup, TakesTheFirstPlaceThatHoldsTheProgramAsAnExecutableFile) {
    using enum Holds;
    const struct {
        const char* what;
        std::array<Holds, 4> places;
        int found;  // index into kPlaces; -1: none holds it
    } cases[] = {
        {"everywhere", {Program, Program, Program, Program}, 0},
        {"in the prefix and on PATH", {Nothing, Program, Nothing, Program}, 1},
        {"in both PATH folders", {Nothing, Nothing, Program, Program}, 2},
        {"only in the last PATH folder", {Nothing, Nothing, Nothing, Program}, 3},
        {"beside, but not executable", {PlainFile, Program, Nothing, Nothing}, 1},
        {"a folder of that name beside", {Folder, Nothing, Nothing, Program}, 3},
        {"nowhere", {Nothing, Nothing, PlainFile, Folder}, -1},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh numbered root per case keeps earlier trees from being found.
        const QString root = testenv::path(QString::number(++round));
        for (size_t i = 0; i < kPlaces.size(); ++i) put(root + u'/' + kPlaces[i], c.places[i]);
        // The PATH part is one colon-separated string, as in the environment variable.
        const platform::ProgramPlaces places{root + "/beside", root + "/prefix",
                                             root + "/path1:" + root + "/path2"};
        const QString expected =
            c.found < 0 ? kName : root + u'/' + kPlaces[c.found] + u'/' + kName;
        EXPECT_EQ(platform::findProgram(kName, places), expected);
    }
}

// Without explicit places the running test binary finds itself beside its own file, and sh is
// found where Qt's PATH search finds it.
TEST(ProgramLookup, TheRunningProgramsPlacesAreItsOwnFolderAndPath) {
    EXPECT_EQ(platform::findProgram(QCoreApplication::applicationName()),
              QCoreApplication::applicationFilePath());
    EXPECT_EQ(platform::findProgram(QStringLiteral("sh")),
              QStandardPaths::findExecutable(QStringLiteral("sh")));
}
