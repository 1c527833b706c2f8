/*
 * Links the player to the collection application's data server on the session bus and reads that
 * application's settings. ConnectToDataServer first checks the version: from the running
 * application's file when CATinformation.Running is set, otherwise from the server. It then joins
 * a running server or starts one, and reads the database, template folder and picture and
 * temporary-folder settings into CATinformation. Every failure goes through earlyExit, which fills
 * EarlyExitText1 and EarlyExitText2 and logs them. ChooseStartDatabase acts only when the server
 * was started here, which connectToServer records in CATinformation.NewInstance.
 */
#include "data/catraxx_link.h"

#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "platform/program_lookup.h"

#include <memory>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>

QString DataServerProgram;

namespace {

const QString kConnect = QStringLiteral("TDM.ConnectToDataServer");

bool earlyExit(const QString& where, const QString& text1, const QString& text2) {
    EarlyExitText1 = text1;
    EarlyExitText2 = text2;
    WriteToLog(where, text1 + u'/' + text2);
    return false;
}

QString withoutTrailingSlash(QString folder) {
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

QString folderOf(const QString& fileName) {
    // An empty name gives an empty folder instead of a path computed from an empty file name.
    return fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath();
}

// The version test of a connected or found server: false (with the texts set) when too old.
bool versionAccepted(const QString& version) {
    // Version and VersionN are stored even when the version is then rejected.
    CATinformation.Version = version;
    CATinformation.VersionN = VersionTextToNumber(version);
    if (CATinformation.VersionN >= CATinformation.ReqVersion) return true;
    return earlyExit(kConnect,
                     QStringLiteral("Your CATraxx version (") + version +
                         QStringLiteral(") is not compatible with ") + APPinformation.Name,
                     QStringLiteral("Required version is min. ") +
                         VersionNumberToText(CATinformation.ReqVersion, 2) + u')');
}

bool connectToServer() {
    platform::DataServerClient& server = CATserver();
    try {
        // A server that does not run is handled as a failed call, so both cases take the single
        // start path in the catch below.
        if (!server.isRunning()) throw platform::DataServerError(platform::kServerUnavailable);
        // Any DataServerError from this call also leads to starting a new server.
        server.version();  // a running server answers
        CATinformation.NewInstance = false;
        CATinformation.Status = QStringLiteral("Connected to RunningInstance");
    } catch (const platform::DataServerError&) {
        try {
            // Waits up to DataServerStartTimeoutMs for the started server to offer its service; a
            // failure ends the connection with the error's text.
            server.start(FindDataServerProgram(), {}, DataServerStartTimeoutMs);
        } catch (const platform::DataServerError& error) {
            return earlyExit(
                kConnect, QStringLiteral("Cannot connect to new instance of CATraxx.Dataserver!"),
                QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
        }
        CATinformation.NewInstance = true;
        CATinformation.Status = QStringLiteral("Connected to NewInstance");
    }
    WriteToLog(kConnect, CATinformation.Status);
    return true;
}

bool readServerState() {
    platform::DataServerClient& server = CATserver();
    // When the application runs, its version was already checked from its file in
    // ConnectToDataServer, so the server is not asked again.
    if (!CATinformation.Running) {
        const QString version = server.version();
        WriteToLog(kConnect, QStringLiteral("Version: ") + version);
        if (!versionAccepted(version)) return false;
    }
    CATinformation.DBname = server.database();
    CATinformation.Dir = folderOf(CATinformation.DBname);
    WriteToLog(kConnect, QStringLiteral("Database=") + CATinformation.DBname);
    CATinformation.TemplateFolder = server.templateFolder();
    WriteToLog(kConnect, QStringLiteral("TemplateFolder=") + CATinformation.TemplateFolder);
    server.setExtractImages(true);
    server.setUseExternalImageFilename(true);
    server.setImageFileAutoDelete(true);
    // The server writes its pages and extracted pictures into APPinformation.TmpServerDir; the
    // track page bench reads the newest *.html file there.
    server.setTempFolder(APPinformation.TmpServerDir);
    WriteToLog(kConnect, QStringLiteral("TempFolder=") + server.tempFolder());
    return true;
}

}  // namespace

platform::DataServerClient& CATserver() {
    // A function-local static: the client is built on the first call and kept until the program
    // exits.
    static const std::unique_ptr<platform::DataServerClient> client =
        std::make_unique<platform::DataServerClient>();
    return *client;
}

QString FindRunningDataServerPath(const QString& exeName) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus, or no owner of the service, the result is empty.
    if (!bus.isConnected()) return {};
    const QDBusReply<uint> pid =
        bus.interface()->servicePid(QString::fromLatin1(platform::DataServerClient::kService));
    if (!pid.isValid()) return {};
    const QString path = platform::StartedDataServerProgram(
        QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget());
    // Only the file name is compared, in any letter case, so the folder may differ.
    return QFileInfo(path).fileName().compare(exeName, Qt::CaseInsensitive) == 0 ? path : QString();
}

QString FindDataServerProgram() {
    // A program set in DataServerProgram takes precedence over the search.
    if (!DataServerProgram.isEmpty()) return DataServerProgram;
    // With no TDM instance, the CATraxx server name is used.
    const QString name = TDM::instance() && TDM::instance()->isCATvids()
                             ? QStringLiteral("catvids-dataserver")
                             : QStringLiteral("catraxx-dataserver");
    return platform::findProgram(name);
}

void ReadCATregistry() {
    // TDM::instance() is dereferenced without a check, so a TDM must exist before this call.
    const platform::IniStore& store = TDM::instance()->catraxxStore();
    const QString config = QStringLiteral("Config");
    CATinformation.DataFolder = store.readString(config, QStringLiteral("DataFolder"));
    // The folder and the first entry of "Databases_v9" are joined without adding a separator.
    CATinformation.LastDBname =
        CATinformation.DataFolder +
        store.readString(QStringLiteral("Databases_v9"), QStringLiteral("1"));
    CATinformation.AudioFolder =
        withoutTrailingSlash(store.readString(config, QStringLiteral("DefaultFolderAudio")));
    CATinformation.ImageFolder =
        withoutTrailingSlash(store.readString(config, QStringLiteral("DefaultFolderImage")));
    CATinformation.FavEditor = store.readString(config, QStringLiteral("XSLEditor"),
                                                QStringLiteral("c:\\windows\\notepad.exe"));
}

bool ConnectToDataServer(int How) {
    // How is not read.
    Q_UNUSED(How);
    WriteToLog(kConnect, QStringLiteral("Enter"));
    if (CATinformation.Running) {
        QString version;
        try {
            version = GetFileVersionText(CATinformation.FullPathname);
        } catch (const std::runtime_error&) {
            // A file without a version block gets the lowest version, which versionAccepted
            // rejects unless ReqVersion is no higher.
            version = QStringLiteral("0.0.0.0");  // no version block: too old to work with
        }
        if (!versionAccepted(version)) return false;
    }
    if (!connectToServer()) return false;
    try {
        // Every call in readServerState goes to the server and may throw, so one catch turns any
        // such failure into the early exit.
        return readServerState();
    } catch (const platform::DataServerError& error) {
        return earlyExit(kConnect,
                         QStringLiteral("Cannot connect to new instance of CATraxx.Dataserver!"),
                         QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
    }
}

bool ChooseStartDatabase(const QString& latestDBname) {
    const QString where = QStringLiteral("frmMain.FormCreate");
    // A server that was already running keeps its own database.
    if (!CATinformation.NewInstance) return true;
    CATinformation.DBname = latestDBname;
    // LatestDBname is tried first, then LastDBname; the check below fails only when neither file
    // exists.
    if (!FileExistsCheck(CATinformation.DBname)) CATinformation.DBname = CATinformation.LastDBname;
    if (!FileExistsCheck(CATinformation.DBname))
        return earlyExit(where, QStringLiteral("No database open in CATraxx."),
                         APPinformation.Name + QStringLiteral(" cannot continue!"));
    CATinformation.Dir = folderOf(CATinformation.DBname);
    try {
        // Setting the database may throw; the template folder is read only after the server has
        // the database.
        CATserver().setDatabase(CATinformation.DBname);
        CATinformation.TemplateFolder = CATserver().templateFolder();
        WriteToLog(where,
                   QStringLiteral("StartedDataServer with database=") + CATserver().database());
    } catch (const platform::DataServerError& error) {
        return earlyExit(where, QStringLiteral("No database open in CATraxx."),
                         QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
    }
    return true;
}

bool DataServerDatabaseDiffers(QString& serverDatabase) {
    serverDatabase = CATserver().database();
    // An exact, case-sensitive text comparison, so paths that differ only in letter case count as
    // different.
    return serverDatabase != CATinformation.DBname;
}
