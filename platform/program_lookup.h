#pragma once

#include <QString>

// How our programs find one another: the player finds the data server and the data server
// the player. Installed they sit side by side in the prefix's bin folder; in the build tree
// they are all built into one folder as well.
namespace platform {

// The places a program is looked for, in this order: the folder of the running executable,
// the bin folder of the prefix the build installs into, then the folders of PATH.
struct ProgramPlaces {
    QString executableFolder;
    QString installFolder;
    QString searchPath;  // as PATH gives it: folders joined by ':'

    // The running program's places; needs the application object.
    static ProgramPlaces current();
};

// The full path of the program `name` in the first place that holds it as an executable
// file; `name` itself when none does, so that starting it reports the program missing.
QString findProgram(const QString& name, const ProgramPlaces& places = ProgramPlaces::current());

}  // namespace platform
