#pragma once

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;
class QCoreApplication;

// The data server's command line. It is served by two programs: catraxx-dataserver runs the
// collection tools (--create, --import) itself, without loading the libraries of the windows,
// and hands every other command line over to catraxx-dataserver-gui, which serves the
// collection on the session bus and shows the explorer and edit windows.
struct DataServerOptions {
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

// The program that serves the collection and shows the windows, beside this one.
inline constexpr char kDataServerGuiProgram[] = "catraxx-dataserver-gui";

// Reads app's arguments into parser; --help, --version and unknown options end the program
// as QCommandLineParser::process does.
void ParseCommandLine(QCommandLineParser& parser, const DataServerOptions& options,
                      const QCoreApplication& app);

// True when the arguments ask for what this program does without the window libraries: a
// collection tool (--create or --import), --help or --version.
bool RunsWithoutWindows(int argc, char** argv);

// Runs --create or --import as the parsed command line asks; returns the exit status.
int RunCollectionTool(const QCommandLineParser& parser, const DataServerOptions& options);

// Writes "catraxx-dataserver: text" to standard error.
void say(const QString& text);

// The FileVersion of the running program's version block.
QString ownVersion();
