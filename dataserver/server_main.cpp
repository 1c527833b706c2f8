// catraxx-dataserver-gui: owns a collection database and offers it to the player on the
// session bus, with the explorer and edit windows. catraxx-dataserver starts it; see
// dataserver/README.md for the command line and the interface.
#include "dataserver/catraxx_settings.h"
#include "dataserver/command_line.h"
#include "dataserver/data_server.h"
#include "platform/dataserver_client.h"
#include "platform/ini_store.h"
#include "platform/program_lookup.h"
#include "ui/message_dialog.h"

#include <cstdio>
#include <stdexcept>

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QStandardPaths>

namespace {

// The folder under the user's generic data location; it ends in a slash, like every folder run
// passes to DataServer.
QString defaultTemplateFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Fnp/CATraxx/Templates/");
}

// Reads an option as a whole number; anything toInt rejects, such as "12a" or an empty value,
// throws, and main reports the text, for example "--play needs a number", and exits with 1.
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
    // False when no server answers, so run goes on to play the playlist itself.
    platform::DataServerClient client;
    if (!client.isRunning()) return false;
    client.playPlaylist(playlistID, enqueue);
    return true;
}

// Steps run in a fixed order: the collection tools end the run first, then a play request without
// a database tries a running server, and only then is the bus name claimed and the database
// opened.
int run(const QCommandLineParser& parser, const DataServerOptions& options) {
    if (parser.isSet(options.create) || parser.isSet(options.import))
        return RunCollectionTool(parser, options);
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
        // A name that cannot be registered belongs to another instance; that counts as success, so
        // the exit code is 0.
        if (!bus.registerService(QString::fromLatin1(DataServer::kService))) {
            say(QStringLiteral("a data server is already running in this session"));
            return 0;
        }
    }

    platform::IniStore settings(catraxx_settings::storeFile(), serving);
    // Defaults are written only by the serving instance, the one holding the bus name.
    if (serving) catraxx_settings::writeDefaults(settings);
    QString templates =
        parser.isSet(options.templates) ? parser.value(options.templates) : defaultTemplateFolder();
    // With the slash added, "/tmp/t" becomes "/tmp/t/", and mkpath creates the folder if it is
    // missing.
    if (!templates.endsWith(u'/')) templates += u'/';
    QDir().mkpath(templates);
    DataServer server(templates, settings,
                      parser.isSet(options.player)
                          ? parser.value(options.player)
                          : platform::findProgram(QStringLiteral("QORaudioPlayer")));
    // Only the serving instance records which databases were opened; the one-shot print and play
    // runs leave that record alone.
    server.setRecordOpenedDatabases(serving);
    if (parser.isSet(options.database)) server.openDatabase(parser.value(options.database));
    if (parser.isSet(options.selectPlaylist))
        server.selectPlaylist(intValue(parser, options.selectPlaylist));

    if (parser.isSet(options.printXml)) {
        // The records go to standard output as raw bytes, and the run ends without entering the
        // event loop.
        const QByteArray xml = server.recordsXml(parser.value(options.printXml));
        std::fwrite(xml.constData(), 1, size_t(xml.size()), stdout);
        return 0;
    }
    if (parser.isSet(options.play)) {
        server.PlayPlaylist(intValue(parser, options.play), parser.isSet(options.add));
        return 0;
    }

    // The object is exported only after the database and playlist are set up, so bus callers do
    // not reach it before that.
    bus.registerObject(QString::fromLatin1(DataServer::kPath), &server,
                       QDBusConnection::ExportAdaptors);
    // The server has no main window, so closing the last window must not end the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallMessageDialogs();
    QCommandLineParser parser;
    const DataServerOptions options;
    ParseCommandLine(parser, options, app);
    // Only std::runtime_error is caught here; intValue's errors among them become a message and
    // exit code 1.
    try {
        return run(parser, options);
    } catch (const std::runtime_error& error) {
        say(QString::fromUtf8(error.what()));
        return 1;
    }
}
