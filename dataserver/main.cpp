// catraxx-dataserver: owns a collection database and offers it to the player on the session
// bus. See dataserver/README.md for the command line and the interface.
#include "data/collection_schema.h"
#include "dataserver/catraxx_settings.h"
#include "dataserver/data_server.h"
#include "dataserver/music_import.h"
#include "platform/dataserver_client.h"
#include "platform/ini_store.h"
#include "platform/program_lookup.h"
#include "platform/version_block.h"
#include "ui/message_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QStandardPaths>

namespace {

struct Options {
    QCommandLineOption create{QStringLiteral("create"),
                              QStringLiteral("Create an empty collection database and exit."),
                              QStringLiteral("file")};
    QCommandLineOption database{QStringLiteral("database"),
                                QStringLiteral("Open this collection database."),
                                QStringLiteral("file")};
    QCommandLineOption templates{QStringLiteral("templates"),
                                 QStringLiteral("Folder of the XSL templates."),
                                 QStringLiteral("folder")};
    QCommandLineOption selectPlaylist{QStringLiteral("select-playlist"),
                                      QStringLiteral("Make this playlist the active one."),
                                      QStringLiteral("id")};
    QCommandLineOption play{QStringLiteral("play"),
                            QStringLiteral("Send this playlist to the player and exit."),
                            QStringLiteral("id")};
    QCommandLineOption add{QStringLiteral("add"),
                           QStringLiteral("With --play: add the tracks to the player's list.")};
    QCommandLineOption player{QStringLiteral("player"),
                              QStringLiteral("The player program that playlists are sent to."),
                              QStringLiteral("program")};
    QCommandLineOption printXml{QStringLiteral("print-xml"),
                                QStringLiteral("Print the XML of the records a filter selects "
                                               "(as templates get it) and exit."),
                                QStringLiteral("filter")};
    QCommandLineOption import{
        QStringLiteral("import"),
        QStringLiteral("Import the music folders given as arguments into the collection "
                       "(--database, else the one opened last) and exit. The exit status is "
                       "the number of files that could not be read (at most 250); 255 when "
                       "the import failed.")};
    QCommandLineOption playlist{
        QStringLiteral("playlist"),
        QStringLiteral("With --import: put the imported tracks into a new playlist of this "
                       "title and print its ID on standard output."),
        QStringLiteral("title")};
    QCommandLineOption removeMissing{
        QStringLiteral("remove-missing"),
        QStringLiteral("With --import: remove the tracks whose files are gone, with their "
                       "playlist entries, instead of marking them missing.")};
};

// --import's exit status when the collection cannot be opened or written.
constexpr int kImportFailed = 255;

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

QString defaultTemplateFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Fnp/CATraxx/Templates/");
}

int intValue(const QCommandLineParser& parser, const QCommandLineOption& option) {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("--%1 needs a number").arg(option.names().first()).toStdString());
    return value;
}

// --play with a server running: that server sends the playlist.
bool playThroughRunningServer(int playlistID, bool enqueue) {
    platform::DataServerClient client;
    if (!client.isRunning()) return false;
    client.playPlaylist(playlistID, enqueue);
    return true;
}

// --import: the folders into the collection, the progress and the report on stderr.
int importFolders(const QCommandLineParser& parser, const Options& options) {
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
                say(QStringLiteral("reading %1 of %2: %3").arg(done + 1).arg(total).arg(path));
                return true;
            });
        say(report.text());
        if (parser.isSet(options.playlist))
            std::printf("%d\n", CreateImportPlaylist(database, import.folders,
                                                     parser.value(options.playlist)));
        return std::min(int(report.failures.size()), 250);
    } catch (const std::runtime_error& error) {
        say(QStringLiteral("the import failed: ") + QString::fromUtf8(error.what()));
        return kImportFailed;
    }
}

int run(const QCommandLineParser& parser, const Options& options) {
    if (parser.isSet(options.create)) {
        CreateCollection(parser.value(options.create));
        return 0;
    }
    if (parser.isSet(options.import)) return importFolders(parser, options);
    if (parser.isSet(options.play) && !parser.isSet(options.database) &&
        playThroughRunningServer(intValue(parser, options.play), parser.isSet(options.add)))
        return 0;

    // Serving claims the service name before anything is opened or written, so that a second
    // start changes nothing.
    const bool serving = !parser.isSet(options.printXml) && !parser.isSet(options.play);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (serving) {
        if (!bus.isConnected()) {
            say(QStringLiteral("no session bus: ") + bus.lastError().message());
            return 1;
        }
        if (!bus.registerService(QString::fromLatin1(DataServer::kService))) {
            say(QStringLiteral("a data server is already running in this session"));
            return 0;
        }
    }

    platform::IniStore settings(catraxx_settings::storeFile(), serving);
    if (serving) catraxx_settings::writeDefaults(settings);
    QString templates =
        parser.isSet(options.templates) ? parser.value(options.templates) : defaultTemplateFolder();
    if (!templates.endsWith(u'/')) templates += u'/';
    QDir().mkpath(templates);
    DataServer server(templates, settings,
                      parser.isSet(options.player)
                          ? parser.value(options.player)
                          : platform::findProgram(QStringLiteral("QORaudioPlayer")));
    server.setRecordOpenedDatabases(serving);
    if (parser.isSet(options.database)) server.openDatabase(parser.value(options.database));
    if (parser.isSet(options.selectPlaylist))
        server.selectPlaylist(intValue(parser, options.selectPlaylist));

    if (parser.isSet(options.printXml)) {
        const QByteArray xml = server.recordsXml(parser.value(options.printXml));
        std::fwrite(xml.constData(), 1, size_t(xml.size()), stdout);
        return 0;
    }
    if (parser.isSet(options.play)) {
        server.PlayPlaylist(intValue(parser, options.play), parser.isSet(options.add));
        return 0;
    }

    bus.registerObject(QString::fromLatin1(DataServer::kPath), &server,
                       QDBusConnection::ExportAdaptors);
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    // An import shows no window: it runs without a display and starts faster.
    const bool importing = std::any_of(
        argv + 1, argv + argc, [](const char* arg) { return std::strcmp(arg, "--import") == 0; });
    const std::unique_ptr<QCoreApplication> app =
        importing ? std::make_unique<QCoreApplication>(argc, argv)
                  : std::make_unique<QApplication>(argc, argv);
    if (!importing) InstallMessageDialogs();
    QApplication::setApplicationName(QStringLiteral("catraxx-dataserver"));
    QApplication::setApplicationVersion(ownVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The collection database's data server for the QOR audio player."));
    parser.addHelpOption();
    parser.addVersionOption();
    const Options options;
    parser.addOptions({options.create, options.database, options.templates, options.selectPlaylist,
                       options.play, options.add, options.player, options.printXml, options.import,
                       options.playlist, options.removeMissing});
    parser.addPositionalArgument(QStringLiteral("folders"),
                                 QStringLiteral("With --import: the music folders."),
                                 QStringLiteral("[folder...]"));
    parser.process(*app);
    try {
        return run(parser, options);
    } catch (const std::runtime_error& error) {
        say(QString::fromUtf8(error.what()));
        return 1;
    }
}
