// catraxx-dataserver: runs the collection tools (--create, --import), --help and --version
// itself and hands every other command line to catraxx-dataserver-gui beside it, which owns the
// collection database and offers it to the player on the session bus. See dataserver/README.md
// for the command line and the interface. The tools link no window libraries, so that a rescan
// of an unchanged library costs little more than looking at its files, and they run without a
// display.
#include "dataserver/command_line.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// Replaces this process by the server program beside it, with the same arguments.
int execServer(char** argv) {
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string server = length > 0 ? std::string(self, size_t(length)) : std::string(argv[0]);
    server = server.substr(0, server.rfind('/') + 1) + kDataServerGuiProgram;
    ::execv(server.c_str(), argv);
    say(QStringLiteral("cannot start %1: %2")
            .arg(QString::fromStdString(server), QString::fromLocal8Bit(std::strerror(errno))));
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (!RunsWithoutWindows(argc, argv)) return execServer(argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const DataServerOptions options;
    ParseCommandLine(parser, options, app);
    return RunCollectionTool(parser, options);
}
