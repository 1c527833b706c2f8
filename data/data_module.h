#pragma once

#include "platform/ini_store.h"

#include <memory>

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Program names, folders, file names, versions and environment facts, worked out once by
// the data module. Folders end with "/".
struct TAPPinformation {
    QString Name;
    QString WebName;
    QString Copyright;
    QString Dir;
    QString Data;
    QString DataDir;
    QString PrinterSettings;
    QString ResDir;
    QString SqlDir;
    QString TmpDir;
    QString TempDir;
    QString TmpServerDir;
    QString RegKey;
    QString OldRegKey;
    QString Computername;
    QString WinVersion;
    bool WinVista = false;
    bool WinWindows7 = false;
    bool WinVistaAnd7 = false;
    QString UserName;
    QString ProdName;
    QString Version;
    int VersionN = 0;
    QDateTime VersionDate;  // invalid when the executable's time cannot be read
    QString LogFilename;
    // The style's and the screen's facts: the programs fill them in from their widgets once
    // the data module is created; they stay 0 without a screen.
    int VerScrollBarWidth = 0;
    int HorScrollBarWidth = 0;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    QString AGversion;
    QString JetVersion;
    QString iTunesVersion;
    QString iTunesMusicFolder;
    bool iTunesRunning = false;
    QString BASSversion;
    QString AudioDevice;
    QString ReleaseNotesURL;
    QString INFfileURL;
    QString INFfileName;
};

// The state of the link to the collection database application and its data server.
struct TCATinformation {
    bool Running = false;
    QString FullPathname;
    bool NewInstance = false;
    QString Status;
    QString DataFolder;
    QString Version;
    int VersionN = 0;
    int ReqVersion = 0;
    QString TemplateFolder;
    QString Dir;
    QString DBname;
    QString LastDBname;
    QString AudioFolder;
    QString ImageFolder;
    QString FavEditor;
    int ActPlaylistID = 0;
    QString ActPlaylistName;
};

struct TGlobalOptions {
    int MainTop = 0;
    int MainLeft = 0;
    int MainWidth = 0;
    int MainHeight = 0;
    int SplitLeft = 0;
    bool DontTell = false;
    bool SaveResultFile = false;
    QString ResultFn;
    QString ResultSearch;
    bool HTMLviewerChanged = false;
    QString HTMLviewerFontNormalText;
    QString HTMLviewerFontPrefText;
    int HTMLviewerFontSize = 0;
    QColor HTMLviewerColorText;
    QColor HTMLviewerColorBackground;
    QColor HTMLviewerColorHyperlink;
    QColor HTMLviewerColorActiveHyper;
    int HTMLviewerDefWidth = 0;
    int HTMLviewerDefHeight = 0;
};

// State handed between the track view's callbacks and the playlist dialogs.
struct TCallBackInformation {
    QString HTMLfn;
    qint64 HTMLsize = 0;
    QString AudioFilename;
    int AudioType = 0;
    bool Updated = false;
    QString PlaylistID;
    int PlaylistIDn = 0;
    QString PlaylistName;
    int TracksToAdd = 0;
    QString Trackname;
    QStringList SelPlaylists;
    QString SqlQueryName;
    QString SqlQueryDisName;
};

extern TAPPinformation APPinformation;
extern TCATinformation CATinformation;
extern TGlobalOptions GlobalOptions;
extern TCallBackInformation CallBackInformation;
// The two lines of a fatal start-up message; any failing start-up step sets them.
extern QString EarlyExitText1;
extern QString EarlyExitText2;

// The data module: created first, before the main window, and destroyed after it. Its
// creation fills the records above and opens the two settings stores.
class TDM {
public:
    explicit TDM(const QString& executablePath);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    static TDM* instance() { return instance_; }

    // The program's own store and the collection application's store (read only).
    platform::IniStore& programStore() { return *programStore_; }
    platform::IniStore& catraxxStore() { return *catraxxStore_; }

    // True for the CATvids companion: the program's name ends in a capital "V".
    bool isCATvids() const;
    // Moves what older versions left in the template folder and beside the executable
    // into the data folder.
    void MoveOlderData();

private:
    void DataModuleCreate(const QString& executablePath);
    void DataModuleDestroy();
    void fillFolders(const QString& executablePath);
    void fillVersion(const QString& executablePath);

    static TDM* instance_;
    std::unique_ptr<platform::IniStore> programStore_;
    std::unique_ptr<platform::IniStore> catraxxStore_;
};
