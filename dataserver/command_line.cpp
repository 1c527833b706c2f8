/*
 * Runs the data server's command line without any windows. ParseCommandLine registers every
 * option, and Qt then reads the arguments. RunsWithoutWindows looks at the raw argv before Qt
 * parses anything. RunCollectionTool sends an import to importFolders and anything else to
 * CreateCollection. An import takes its collection from --database, or else from the one the
 * settings store recorded last, and prints its progress and report through say. It then turns the
 * number of failed files into the exit status.
 */
#include "dataserver/command_line.h"

#include "data/collection_schema.h"
#include "dataserver/catraxx_settings.h"
#include "dataserver/music_import.h"
#include "platform/ini_store.h"
#include "platform/version_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// --import's exit status when the collection cannot be opened or written.
constexpr int kImportFailed = 255;

// --import: the folders into the collection, the progress and the report on stderr.
int importFolders(const QCommandLineParser& parser, const DataServerOptions& options) {
    platform::IniStore settings(catraxx_settings::storeFile());
    catraxx_settings::writeDefaults(settings);
    const QString database = parser.isSet(options.database)
                                 ? parser.value(options.database)
                                 : catraxx_settings::latestDatabase(settings);
    const ImportOptions import{parser.positionalArguments(),
                               catraxx_settings::audioFolder(settings),
                               parser.isSet(options.removeMissing)};
    if (import.folders.isEmpty() || database.isEmpty()) {
        say(QStringLiteral("--import needs a collection (--database) and one or more folders"));
        return kImportFailed;
    }
    try {
        const ImportReport report =
            ImportMusicFolders(database, import, [](int done, int total, const QString& path) {
                // done counts the files already read, so adding one numbers the file now being
                // read: done 0 of total 12 prints "reading 1 of 12". Returning true never asks the
                // import to stop.
                say(QStringLiteral("reading %1 of %2: %3").arg(done + 1).arg(total).arg(path));
                return true;
            });
        say(report.text());
        if (parser.isSet(options.playlist))
            std::printf("%d\n", CreateImportPlaylist(database, import.folders,
                                                     parser.value(options.playlist)));
        // The failure count is capped at 250 so it can never be mistaken for kImportFailed: 300
        // unreadable files exit with 250. The playlist ID goes to standard output, keeping it
        // apart from the report on standard error.
        return std::min(int(report.failures.size()), 250);
    } catch (const std::runtime_error& error) {
        say(QStringLiteral("the import failed: ") + QString::fromUtf8(error.what()));
        return kImportFailed;
    }
}

}  // namespace

void ParseCommandLine(QCommandLineParser& parser, const DataServerOptions& options,
                      const QCoreApplication& app) {
    QCoreApplication::setApplicationName(QStringLiteral("catraxx-dataserver"));
    QCoreApplication::setApplicationVersion(ownVersion());
    parser.setApplicationDescription(
        QStringLiteral("The collection database's data server for the QOR audio player."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({options.create, options.database, options.templates, options.selectPlaylist,
                       options.play, options.add, options.player, options.printXml, options.import,
                       options.playlist, options.removeMissing});
    parser.addPositionalArgument(QStringLiteral("folders"),
                                 QStringLiteral("With --import: the music folders."),
                                 QStringLiteral("[folder...]"));
    parser.process(app);
}

bool RunsWithoutWindows(int argc, char** argv) {
    static const char* const ownArguments[] = {"--import",   "--create",  "--help", "-h",
                                               "--help-all", "--version", "-v"};
    // argv[0] is skipped. --create may come as "--create=file", matched on its first 9 characters,
    // or as "--create" followed by a separate argument, which the exact match catches.
    return std::any_of(argv + 1, argv + argc, [](const char* arg) {
        return std::strncmp(arg, "--create=", 9) == 0 ||
               std::any_of(std::begin(ownArguments), std::end(ownArguments),
                           [arg](const char* own) { return std::strcmp(arg, own) == 0; });
    });
}

int RunCollectionTool(const QCommandLineParser& parser, const DataServerOptions& options) {
    try {
        if (parser.isSet(options.import)) return importFolders(parser, options);
        // Every call that reaches this line without --import is handled as --create.
        CreateCollection(parser.value(options.create));
        return 0;
    } catch (const std::runtime_error& error) {
        say(QString::fromUtf8(error.what()));
        return 1;
    }
}

void say(const QString& text) {
    std::fprintf(stderr, "catraxx-dataserver: %s\n", qPrintable(text));
}

QString ownVersion() {
    try {
        return platform::readVersionBlock(QCoreApplication::applicationFilePath())
            .value(QStringLiteral("FileVersion"));
    } catch (const std::runtime_error&) {
        return QStringLiteral("0.0.0.0");
    }
}
