/*
 * Defines the program-wide records and the data module that fills them. The constructor registers
 * the single instance and runs DataModuleCreate. That fills the name, then the settings stores,
 * log mode and folders, then environment facts, version and the data server's state, each step
 * using what the earlier ones set. The destructor runs DataModuleDestroy, which closes the stores,
 * removes the server's temporary folder, stops a server the program started itself, and then
 * clears the instance.
 */
#include "data/data_module.h"

#include "data/catraxx_link.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/update_check.h"
#include "platform/version_block.h"

#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// DataModuleCreate resets APPinformation and CATinformation; GlobalOptions and CallBackInformation
// keep their defaults here.
TAPPinformation APPinformation;
TCATinformation CATinformation;
TGlobalOptions GlobalOptions;
TCallBackInformation CallBackInformation;
QString EarlyExitText1;
QString EarlyExitText2;

// Null before a TDM is constructed and after it is destroyed.
TDM* TDM::instance_ = nullptr;

namespace {

const QString kWebSite = QStringLiteral(QOR_WEB_SITE);

// A folder that exists (created with its parents when missing), else the fallback.
QString ensureFolder(const QString& folder, const QString& fallback) {
    // mkpath also succeeds when the folder already exists. When it cannot be made, the documents
    // folder with "/" is returned, so several folders can end up the same.
    return QDir().mkpath(folder) ? folder : fallback;
}

QString configFile(const QString& key) {
    // A key "QOR/X" becomes "<generic config folder>/QOR/X.ini".
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + key +
           QStringLiteral(".ini");
}

}  // namespace

TDM::TDM(const QString& executablePath) {
    // Set before creation runs, so instance() is already valid during DataModuleCreate.
    instance_ = this;
    DataModuleCreate(executablePath);
}

TDM::~TDM() {
    DataModuleDestroy();
    instance_ = nullptr;
}

bool TDM::isCATvids() const { return APPinformation.Name.endsWith(u'V'); }

void TDM::DataModuleCreate(const QString& executablePath) {
    APPinformation = TAPPinformation{};
    CATinformation = TCATinformation{};
    const QString fileName = QFileInfo(executablePath).fileName();
    // Removes ".exe" in any letter case, so "Abc.EXE" gives "Abc"; a name without it stays whole.
    APPinformation.Name = QString(fileName).remove(QStringLiteral(".exe"), Qt::CaseInsensitive);
    // mid(3) drops the name's first three characters: "ABCdef" gives the site followed by
    // "def.htm".
    APPinformation.WebName = kWebSite + APPinformation.Name.mid(3) + QStringLiteral(".htm");
    programStore_ = std::make_unique<platform::IniStore>(
        configFile(QStringLiteral("QOR/") + APPinformation.Name));
    // Created when missing; nothing reads or writes it.
    platform::IniStore common(configFile(QStringLiteral("QOR/Common")));
    catraxxStore_ = std::make_unique<platform::IniStore>(
        configFile(isCATvids() ? QStringLiteral("Fnp/CATvids") : QStringLiteral("Fnp/CATraxx")),
        false);
    // Read before anything is logged, so that the log shows the whole start.
    LogMode = programStore_->readBool({}, QStringLiteral("LogMode"), false);

    // Needs Name, so it runs after the name is set.
    fillFolders(executablePath);

    APPinformation.Computername = GetComputerNameText();
    APPinformation.WinVersion = GetWindowsVersionText();
    APPinformation.WinVista = IsWindowsVista();
    APPinformation.WinWindows7 = IsWindows7();
    APPinformation.WinVistaAnd7 = APPinformation.WinVista || APPinformation.WinWindows7;
    APPinformation.UserName = GetUserNameText();

    const QString unknown = QStringLiteral("Unknown");
    APPinformation.AGversion = unknown;
    APPinformation.JetVersion = unknown;
    CATinformation.Version = unknown;
    CATinformation.VersionN = 0;
    CATinformation.ReqVersion = isCATvids() ? 9240000 : 9000000;
    APPinformation.iTunesVersion = unknown;
    APPinformation.iTunesMusicFolder = unknown;
    APPinformation.BASSversion = unknown;
    APPinformation.AudioDevice = unknown;

    SetUpdateLocation(QStringLiteral(QOR_UPDATE_LOCATION));
    // Built from Data, so it must follow fillFolders.
    APPinformation.INFfileName = APPinformation.Data + APPinformation.Name + ".inf";
    fillVersion(executablePath);

    CATinformation.FullPathname = FindRunningDataServerPath(
        isCATvids() ? QStringLiteral("catvids-dataserver") : QStringLiteral("catraxx-dataserver"));
    // Running simply reflects whether a process path was found.
    CATinformation.Running = !CATinformation.FullPathname.isEmpty();
    CATinformation.Status = QStringLiteral("Not connected");
    APPinformation.iTunesRunning = !FindRunningProcessPath(QStringLiteral("iTunes.exe")).isEmpty();

    EarlyExitText1.clear();
    EarlyExitText2.clear();
    WriteToLog(QStringLiteral("TDM.DataModuleCreate"), QStringLiteral("Exit"));
}

void TDM::fillFolders(const QString& executablePath) {
    const QString docs = GetDocumentsFolder(false);
    const QString docsFallback = docs + u'/';
    const QString dataFiles = docs + QStringLiteral("/QORdatafiles/");
    const QString& name = APPinformation.Name;
    APPinformation.Dir = QFileInfo(executablePath).absolutePath() + u'/';
    APPinformation.DataDir = docs + QStringLiteral("/QORresultFiles/") + name + u'/';
    // Only Data, TmpDir and TempDir are created here; DataDir, ResDir, SqlDir and TmpServerDir are
    // only named.
    APPinformation.Data = ensureFolder(dataFiles + name + u'/', docsFallback);
    APPinformation.ResDir = APPinformation.Data + QStringLiteral("ResultFiles/");
    APPinformation.SqlDir = APPinformation.Data + QStringLiteral("SQLqueries/");
    APPinformation.TmpDir = ensureFolder(dataFiles + QStringLiteral("Temp/"), docsFallback);
    APPinformation.TempDir =
        ensureFolder(APPinformation.Data + QStringLiteral("Temp/"), docsFallback);
    APPinformation.TmpServerDir = APPinformation.TmpDir + QStringLiteral("DataServer/");
    APPinformation.LogFilename = APPinformation.Data + QStringLiteral("QORlogfile.txt");
    APPinformation.PrinterSettings = dataFiles + QStringLiteral("PrinterSettings.ini");
    APPinformation.OldRegKey.clear();
}

void TDM::fillVersion(const QString& executablePath) {
    try {
        const QString fileVersion = GetFileVersionText(executablePath);
        APPinformation.VersionN = VersionTextToNumber(fileVersion);
    } catch (const std::runtime_error&) {
        // VersionN becomes 0, and Version is then built from 0 below.
        APPinformation.VersionN = 0;  // no version block: empty texts and version 0
    }
    // Always built from the number, so the text and the number agree.
    APPinformation.Version = VersionNumberToText(APPinformation.VersionN, 4);
    APPinformation.VersionDate = GetFileDateTime(executablePath);
    try {
        const auto block = platform::readVersionBlock(executablePath);
        APPinformation.Copyright = block.value(QStringLiteral("LegalCopyright"));
        APPinformation.ProdName = block.value(QStringLiteral("ProductName"));
    } catch (const std::runtime_error&) {
    }
}

void TDM::MoveOlderData() {
    const QString oldData = CATinformation.TemplateFolder + QStringLiteral("QORaudioPlayerData");
    // The emptiness test keeps a relative "QORaudioPlayerData" from being looked up in the working
    // folder. The old folder is deleted only when the copy returns empty text, so a failed copy
    // leaves it in place.
    if (!CATinformation.TemplateFolder.isEmpty() && FolderExists(oldData) &&
        CopyFolder(oldData, APPinformation.Data, true).isEmpty())
        DeleteFolder(oldData);
    const QString oldLog = APPinformation.Dir + QStringLiteral("QORlogfile.txt");
    // The same rule applies to the old log: it is deleted only after a copy that returns empty
    // text.
    if (FileExistsCheck(oldLog) && CopyFileShell(oldLog, APPinformation.Data).isEmpty())
        DeleteFileShell(oldLog);
}

void TDM::DataModuleDestroy() {
    programStore_.reset();
    catraxxStore_.reset();
    // Removes the data server's temporary folder, which lies under TmpDir.
    if (FolderExists(APPinformation.TmpServerDir)) DeleteFolder(APPinformation.TmpServerDir);
    // A data server the player started goes with it; one the user started keeps running.
    if (CATinformation.NewInstance) {
        try {
            CATserver().quit();
        } catch (const platform::DataServerError&) {
        }
    }
    WriteToLog(QStringLiteral("TDM.DataModuleDestroy"), QStringLiteral("Exit"));
}
