/*
 * Turns play requests into playlist rows. A request names a passed playlist file and an add flag.
 * The file's first lines name an executable, a collection database and what the list holds, and a
 * "#" line ends that header. ReadFirstRequest and ProcessRequest parse the request into the shared
 * PassedFileInformation, load the file into PassedFileLines and read the header; only then may the
 * database be switched. ExtractPFdata then saves the file as the last playlist and inserts one row
 * per track line. placeTracks picks where the rows go and where play starts.
 */
#include "app/passed_files.h"

#include "app/player_controller.h"
#include "app/playlist_item.h"
#include "app/playlist_model.h"
#include "app/request_intake.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/catraxx_queries.h"
#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"
#include "options/program_options.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSaveFile>
#include <QStringDecoder>

// Shared state for the request being carried out: ReadFirstRequest and ProcessRequest fill it, and
// every later step reads it.
TPassedFileInformation PassedFileInformation;

namespace {

// Request text that ReadFirstRequest compares the parsed file name with; on a match it reopens the
// last playlist if one exists, else it loads nothing.
const QString kNoParameters = QStringLiteral("Started with no parameters");
const QString kIDKey = QStringLiteral("#CATraxx ID");
const QString kCreate = QStringLiteral("frmMain.FormCreate");
const QString kProcess = QStringLiteral("frmMain.ProcessRequest");
const QString kExtract = QStringLiteral("frmMain.ExtractPFdata");

QString trueFalse(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// A line's key is the text before its first "=", its value the text up to the second "=".
QString lineKey(const QString& line) { return GetField(line, QStringLiteral("="), 1, true); }
// Example: "#CATraxx Title=Blue" gives the key "#CATraxx Title" and the value "Blue".
QString lineValue(const QString& line) { return GetField(line, QStringLiteral("="), 2, true); }

// A text file as lines: the encoding from a byte-order mark, else the system's; CR LF or LF
// line ends; a line end after the last line adds no empty line.
QStringList loadLines(const QString& fileName) {
    QFile file(fileName);
    // An unreadable file yields no lines. LoadPassedFile still reports success, and the empty
    // PassedFileLines then skips the header in ReadFirstRequest and adds no rows in ExtractPFdata.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(
        QStringConverter::encodingForData(bytes).value_or(QStringConverter::System));
    QString text = decoder.decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Example: "a\r\nb\r\n" becomes "a\nb", which splits into ["a", "b"] with no trailing empty
    // line.
    if (text.endsWith(u'\n')) text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// The 0-based number of the header's end line "#", looked for from the fourth line on.
int headerEnd(const QStringList& lines) {
    for (int i = 3; i < lines.size(); ++i)
        if (lineKey(lines[i]) == QStringLiteral("#")) return i;
    throw PassedFileError("no \"#\" line ends the header");
}

// Scans every line, track lines included, so one ID that is not a number rejects the whole file
// before any header field is assigned.
void checkIDs(const QStringList& lines) {
    for (const QString& line : lines) {
        if (lineKey(line) != kIDKey) continue;
        bool isNumber = false;
        lineValue(line).toInt(&isNumber);
        if (!isNumber)
            throw PassedFileError(QStringLiteral("the \"#CATraxx ID\" value \"%1\" is no integer")
                                      .arg(lineValue(line))
                                      .toStdString());
    }
}

}  // namespace

// Examples: "C:\a,b.m3u, True" gives "C:\a,b.m3u" and true; "list.m3u,0" gives false; "list.m3u"
// has no comma, so the whole text is the name and the empty flag reads as false; "x.m3u,yes" is
// not a number and not "True", so it is false.
void ReadRequestText(const QString& request, QString& fileName, bool& startOption) {
    const qsizetype comma = request.lastIndexOf(u',');
    fileName = request.left(comma < 0 ? request.size() : comma).trimmed();
    const QString flag = comma < 0 ? QString() : request.mid(comma + 1).trimmed();
    bool isNumber = false;
    const int number = flag.toInt(&isNumber);
    startOption =
        isNumber ? number != 0 : flag.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
}

PassedFiles::PassedFiles(PlaylistModel& playlist, QItemSelectionModel& selection,
                         PlayerController& player, RequestIntake& intake, QObject* parent)
    : QObject(parent),
      playlist_(playlist),
      selection_(selection),
      player_(player),
      intake_(intake) {
    // The player calls this hook when the data server reports another database than ours; the
    // switch then runs through this controller's DatabaseChanged.
    player_.DatabaseChanged = [this](const QString& database) { DatabaseChanged(database); };
}

QString PassedFiles::LastPlayListFile() {
    return APPinformation.Data + QStringLiteral("LastPlayList.m3u");
}

bool PassedFiles::ReadFirstRequest() {
    WriteToLog(kCreate, QStringLiteral("Read the passed playlist-file"));
    TPassedFileInformation& file = PassedFileInformation;
    // takeFirst removes the request, so the queue no longer holds it once the window is created.
    const QString request =
        intake_.RequestQueue.isEmpty() ? QString() : intake_.RequestQueue.takeFirst();
    ReadRequestText(request, file.Filename, file.StartOption);
    WriteToLog(
        kCreate,
        QStringLiteral("First request=%1, add=%2").arg(file.Filename, trueFalse(file.StartOption)));
    if (file.Filename == kNoParameters && FileExistsCheck(LastPlayListFile())) {
        file.Filename = LastPlayListFile();
        file.StartOption = false;
    }
    if (file.Filename == kNoParameters) return true;
    LoadPassedFile();
    try {
        // A missing or empty file leaves no lines; the header is then skipped and start-up goes
        // on.
        if (!PassedFileLines.isEmpty()) ReadPassedFileHeader();
    } catch (const PassedFileError& error) {
        EarlyExitText1 = QStringLiteral("Problem reading the passed playlistfile!\r\n") +
                         QuoteText(file.Filename, QStringLiteral("\""));
        EarlyExitText2 = QStringLiteral("ErrorMsg: ") + QString::fromUtf8(error.what());
        return false;
    }
    // The data server is pointed at the file's database only when the collection application is
    // not running, the header names a database, and that database differs from the current one.
    if (CATinformation.Running || file.DBname.isEmpty() || file.DBname == CATinformation.DBname)
        return true;
    try {
        CATinformation.DBname = file.DBname;
        CATinformation.Dir = QFileInfo(file.DBname).absolutePath();
        CATserver().setDatabase(file.DBname);
        CATinformation.TemplateFolder = CATserver().templateFolder();
        WriteToLog(kCreate,
                   QStringLiteral("StartedWithParmFile Database=") + CATserver().database());
    } catch (const platform::DataServerError& error) {
        EarlyExitText1 = QStringLiteral("No database open in CATraxx.");
        EarlyExitText2 = QStringLiteral("Error: ") + QString::fromUtf8(error.what());
        return false;
    }
    return true;
}

void PassedFiles::FillFirstRequest() { ExtractPFdata(-1); }

QString PassedFiles::ProcessRequest() {
    // Marks the intake busy while the request runs. Failures here are either logged or caught as
    // PassedFileError, so the flag is set back at the end on those paths.
    intake_.ReadyForRequest = false;
    TPassedFileInformation& file = PassedFileInformation;
    ReadRequestText(intake_.RequestQueue.value(0), file.Filename, file.StartOption);
    WriteToLog(kProcess,
               QStringLiteral("Request=%1/%2").arg(file.Filename, trueFalse(file.StartOption)));
    if (!LoadPassedFile()) {
        WriteToLog(kProcess, QStringLiteral("LoadPassedFile failed"));
    } else {
        try {
            ReadPassedFileHeader();
            // The switch runs before any tracks are placed, so the new rows are read from the new
            // database into the list it has just cleared.
            if (file.DBname != CATinformation.DBname) DatabaseChanged(file.DBname);
            WriteToLog(kProcess,
                       QStringLiteral("PFdata.StartOption=") + trueFalse(file.StartOption));
            emit balloon(QStringLiteral("New playrequest received"));
            placeTracks();
        } catch (const PassedFileError& error) {
            WriteToLog(kProcess, QStringLiteral("File=%1 rejected: %2")
                                     .arg(file.Filename, QString::fromUtf8(error.what())));
        }
    }
    intake_.ReadyForRequest = true;
    return file.Filename;
}

bool PassedFiles::LoadPassedFile() {
    PassedFileLines.clear();
    const QString& fileName = PassedFileInformation.Filename;
    if (!FileExistsCheck(fileName)) {
        WriteToLog(QStringLiteral("frmMain.LoadPassedFile"),
                   QStringLiteral("File=%1 does not exist").arg(fileName));
        return false;
    }
    PassedFileLines = loadLines(fileName);
    return true;
}

void PassedFiles::ReadPassedFileHeader() {
    const QStringList& lines = PassedFileLines;
    // Every check runs before the first field is assigned, so a throw leaves PassedFileInformation
    // as it was.
    if (lines.size() < 3) throw PassedFileError("the file has fewer than three lines");
    const int end = headerEnd(lines);
    checkIDs(lines);
    TPassedFileInformation& file = PassedFileInformation;
    file.ExeFile = lineValue(lines[0]);
    file.DBname = lineValue(lines[1]);
    file.What = lineValue(lines[2]);
    for (int i = 3; i < end; ++i) {
        const QString key = lineKey(lines[i]);
        if (key == kIDKey) file.ID = lineValue(lines[i]);
        if (key == QStringLiteral("#CATraxx Artist")) file.Artist = lineValue(lines[i]);
        if (key == QStringLiteral("#CATraxx Title")) file.Title = lineValue(lines[i]);
    }
    file.Size = end;
}

void PassedFiles::ExtractPFdata(int InsertAfter) {
    // Nothing is saved or inserted for a file with no lines.
    if (PassedFileLines.isEmpty()) return;
    savePassedFile();
    int trackID = -1;
    int position = InsertAfter;
    // Track lines start after the header's end line. A "#CATraxx ID" line sets the ID for the next
    // line that does not start with "#". Other "#" lines are skipped. An ID carries over to later
    // tracks that have no ID line of their own. Example: "#CATraxx ID=7" followed by "C:\t.flac"
    // adds track 7.
    for (const QString& line : PassedFileLines.mid(PassedFileInformation.Size + 1)) {
        if (lineKey(line) == kIDKey)
            trackID = lineValue(line).toInt();
        else if (!line.startsWith(u'#'))
            addTrack(trackID, position);
    }
    showCaption();
    // An album's play is counted once per extraction, and only when the header says "Album" and
    // the option to skip counting is off.
    if (PassedFileInformation.What != QStringLiteral("Album") || ProgramOptions.NoAlbumPlayCount)
        return;
    const bool counted = RegisterAlbumPlay(CATdatabase, PassedFileInformation.ID);
    WriteToLog(kExtract, counted ? QStringLiteral("AlbumCount updated")
                                 : QStringLiteral("AlbumCount not updated"));
}

void PassedFiles::DatabaseChanged(const QString& newDatabase) {
    ShowSMD(3, 0, QStringLiteral("Continue"), {},
            QStringLiteral("The CATraxx database has changed!"),
            QStringLiteral("Play will stop and the playlist will be cleared."));
    // A state above 1 means a track is loaded, paused or playing, so only then is there something
    // to stop.
    if (player_.GetPlayState() > 1) player_.StopPlayTheTrack(false);
    playlist_.clear();
    player_.UpdateControls();
    CATinformation.DBname = newDatabase;
    CATinformation.Dir = QFileInfo(newDatabase).absolutePath();
    try {
        CATinformation.TemplateFolder = CATserver().templateFolder();
    } catch (const platform::DataServerError& error) {
        ShowDataServerError(error);
    }
    // The database is opened only after DBname, Dir and the template folder name the new database.
    OpenCATraxxDatabase();
}

void PassedFiles::placeTracks() {
    // Decision order: the add flag appends; without it, with insertion off, the list is replaced;
    // with insertion on, the tracks go in at the current track while one is loaded, else at the
    // top.
    if (PassedFileInformation.StartOption)
        addToEnd();
    else if (!ProgramOptions.EnqueueInsert)
        replaceList();
    else if (player_.GetPlayState() > 1)
        insertAtPlayPosition();
    else
        insertAtBeginning();
}

void PassedFiles::addToEnd() {
    // The row count and the play state are taken before insertion. The first new row therefore has
    // the index rows: with 10 rows, insertion goes after row 9 and play can start at row 10. Play
    // starts only when nothing was loaded.
    const int rows = playlist_.count();
    const int state = player_.GetPlayState();
    ExtractPFdata(rows - 1);
    player_.ShowTotals(-1);
    emit SetPlaylistOptions();
    if (state < 2) playFrom(rows);
    WriteToLog(kProcess, QStringLiteral("Add to end of playlist"));
}

void PassedFiles::insertAtPlayPosition() {
    // Inserting after row - 1 puts the first new track at the current row and pushes the stopped
    // track down; play restarts at that new track.
    const int row = player_.CurrentIndex;
    player_.StopPlayTheTrack(false);
    ExtractPFdata(row - 1);
    player_.ShowTotals(-1);
    emit SetPlaylistOptions();
    playFrom(row);
    WriteToLog(kProcess, QStringLiteral("Insert at play position"));
}

void PassedFiles::insertAtBeginning() {
    ExtractPFdata(-1);
    player_.ShowTotals(-1);
    emit SetPlaylistOptions();
    playFrom(0);
    WriteToLog(kProcess, QStringLiteral("Insert at beginning of playlist"));
}

void PassedFiles::replaceList() {
    if (player_.GetPlayState() > 1) player_.StopPlayTheTrack(false);
    playlist_.clear();
    player_.UpdateControls();
    ExtractPFdata(-1);
    player_.ShowTotals(-1);
    emit SetPlaylistOptions();
    // btnPlayAllClick picks its start from the selection (the top row when nothing is selected),
    // so PlayIndex here is only reset.
    player_.PlayIndex = -1;
    player_.btnPlayAllClick();
    WriteToLog(kProcess, QStringLiteral("Clear list and add from beginning"));
}

void PassedFiles::playFrom(int row) {
    // Mode 0 plays in playlist order; clearing the selection keeps a later Play All from taking
    // old rows as a selection to play.
    player_.PlayMode = 0;
    selection_.clearSelection();
    player_.PlayIndex = row;
    player_.PlayTheTrack(row);
}

void PassedFiles::addTrack(int trackID, int& position) {
    TPlaylistItem entry;
    try {
        ReadTrack(trackID, entry);
        // position advances only after a successful insert, so a failed track leaves no gap and
        // the next track takes its place. The error message shows whatever title ReadTrack had
        // filled in before it failed.
        playlist_.insertItem(position + 1, entry);
        ++position;
        WriteToLog(kExtract, QStringLiteral("Track added to Playlist"));
    } catch (const std::exception& error) {
        ShowSMD(3, 0, QStringLiteral("Continue"), {},
                QStringLiteral("Problem with track %1 (not added)").arg(entry.TrackTitle.trimmed()),
                QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
    }
}

// The whole passed file, header and all, as UTF-8 with a byte-order mark and CR LF line ends.
void PassedFiles::savePassedFile() const {
    // QSaveFile replaces the old last playlist only on commit, so a failed write leaves the
    // previous file; the failure is only logged.
    QSaveFile out(LastPlayListFile());
    const QByteArray text =
        "\xEF\xBB\xBF" + (PassedFileLines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        WriteToLog(kExtract,
                   QStringLiteral("%1 not saved: %2").arg(LastPlayListFile(), out.errorString()));
}

void PassedFiles::showCaption() {
    const QString& what = PassedFileInformation.What;
    // Only playlists and albums put their title in the caption; other kinds clear the suffix.
    CaptionSuffix = what == QStringLiteral("Playlist") || what == QStringLiteral("Album")
                        ? QStringLiteral(" - %1: %2").arg(what, PassedFileInformation.Title)
                        : QString();
    player_.displayToChange().Caption =
        QStringLiteral("%1 (%2) ").arg(APPinformation.Name, APPinformation.Version) + CaptionSuffix;
    player_.showDisplay();
}
