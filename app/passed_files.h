#pragma once

#include <stdexcept>

#include <QObject>
#include <QString>
#include <QStringList>

class PlayerController;
class PlaylistModel;
class QItemSelectionModel;
class RequestIntake;

// The passed playlist file of the request being carried out; each request overwrites it.
// ID, Artist and Title keep an earlier request's values when a later header lacks them.
struct TPassedFileInformation {
    QString Filename;
    bool StartOption = false;
    int Size = 0;  // 0-based line number of the header's end line "#"
    QString ExeFile;
    QString DBname;
    QString What;
    QString ID;
    QString Artist;
    QString Title;
};

extern TPassedFileInformation PassedFileInformation;

// Reads a request text: the file name before the last comma and the add flag after it
// ("True"/"False" in any case, or a number that is true unless 0). File names may hold commas.
void ReadRequestText(const QString& request, QString& fileName, bool& startOption);

// A passed file that cannot be read as one; what() says what is wrong with it.
class PassedFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Carries out requests: loads the passed playlist file, reads its header, switches the
// collection database when the file names another one, puts the file's tracks into the
// playlist (at the end, at the play position, or in place of the list) and starts play.
// Also takes the first request while the main window is being created.
//
// Main thread only. The playlist, the selection, the player and the intake belong to the
// window and outlive this controller. The player's DatabaseChanged runs this controller's.
class PassedFiles : public QObject {
    Q_OBJECT

public:
    PassedFiles(PlaylistModel& playlist, QItemSelectionModel& selection, PlayerController& player,
                RequestIntake& intake, QObject* parent = nullptr);

    // The first request, taken from the intake's queue at creation before the database
    // opens: reads its file and header and, when no collection application runs, hands its
    // database to the data server. A start without a file brings back LastPlayListFile.
    // False, with EarlyExitText1 and EarlyExitText2 set, when the header cannot be read.
    bool ReadFirstRequest();
    // Once the database is open: fills the empty playlist from the first request's file.
    void FillFirstRequest();

    // Carries out the first queued request; returns its passed file's name.
    QString ProcessRequest();
    // Loads PassedFileInformation.Filename into PassedFileLines; false when it does not exist.
    bool LoadPassedFile();
    // Fills the header fields of PassedFileInformation from PassedFileLines. Throws
    // PassedFileError, changing nothing, when the file has fewer than three lines, no end
    // line "#", or a "#CATraxx ID" value that is no integer.
    void ReadPassedFileHeader();
    // Saves the passed file as LastPlayListFile and inserts a row per track line after row
    // InsertAfter (-1: at the top); sets the caption and counts an album's play.
    void ExtractPFdata(int InsertAfter);
    // Switches to another collection database: stops play and empties the playlist.
    void DatabaseChanged(const QString& newDatabase);

    // The last passed file that was put into the playlist, kept in the data folder.
    static QString LastPlayListFile();

    QStringList PassedFileLines;
    QString CaptionSuffix;

signals:
    // A text for the tray icon's balloon, shown only while the icon is visible.
    void balloon(const QString& text);
    // Rows were added: the window applies its playlist options again.
    void SetPlaylistOptions();

private:
    void placeTracks();
    void addToEnd();
    void insertAtPlayPosition();
    void insertAtBeginning();
    void replaceList();
    void playFrom(int row);
    void addTrack(int trackID, int& position);
    void savePassedFile() const;
    void showCaption();

    PlaylistModel& playlist_;
    QItemSelectionModel& selection_;
    PlayerController& player_;
    RequestIntake& intake_;
};
