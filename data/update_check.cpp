/*
 * Runs the update check as one linear pass: the information file is copied from
 * APPinformation.INFfileURL to APPinformation.INFfileName by WebCopyINF while a local event loop
 * waits. Its first line gives the newest version and its second the update file's address. Once
 * the user agrees, WebCopyUPD copies the update file into a folder the user picks; that copy
 * finishes asynchronously, so WebCopyUPDCopyDone ends the check. running_ blocks a second check
 * until end() clears it and emits finished(). The error slots fill UpdateErrorCode and
 * UpdateErrorInfo, and the done slots read them.
 */
#include "data/update_check.h"

#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

namespace {

const QString kLocation = QStringLiteral("TDM.CheckForUpdates");
const QString kHeading = QStringLiteral("<B>Checking for updates</B>\r\n");
const QString kOK = QStringLiteral("OK");
const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");
// An information file is two short lines; anything larger is not one.
constexpr qint64 kMaxInformationFileBytes = 64 * 1024;

void showError(const QString& button, const QString& text1, const QString& text2) {
    ShowSMD(3, 0, button, {}, text1, text2);
}

void showInfo(const QString& text1, const QString& text2) { ShowSMD(4, 0, kOK, {}, text1, text2); }

void showNoLocation() { showInfo(kHeading, QStringLiteral("No update location is configured.")); }

// The answer is ShowSMD's result read as a bool, with kYes and kNo as the two buttons.
bool ask(const QString& text1, const QString& text2) {
    return ShowSMD(2, 0, kYes, kNo, text1, text2);
}

// The packed version of a line's first blank-separated field, 0 when that is no dotted
// version of one to four numbers.
int versionOfLine(const QString& line) {
    // One or two digits per field and one to four fields: "3.2.1 beta" yields the field "3.2.1",
    // which matches, while "3.200" or "v3" give 0.
    static const QRegularExpression version(QStringLiteral("^\\d{1,2}(\\.\\d{1,2}){0,3}$"));
    const QString field = line.trimmed().section(u' ', 0, 0).trimmed();
    return version.match(field).hasMatch() ? VersionTextToNumber(field) : 0;
}

}  // namespace

void SetUpdateLocation(const QString& location) {
    QString folder = location.trimmed();
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    const QString& name = APPinformation.Name;
    APPinformation.INFfileURL = folder.isEmpty() ? QString() : folder + name + ".inf";
    APPinformation.ReleaseNotesURL =
        folder.isEmpty() ? QString() : folder + name + "-ReleaseNotes.htm";
}

bool ComputerIsOnline() {
    // The backend is loaded only when no instance exists yet. If none loads, instance() stays null
    // and the computer counts as online, as does any reachability other than Disconnected.
    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
    const QNetworkInformation* information = QNetworkInformation::instance();
    return !information ||
           information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

TUpdateCheck::TUpdateCheck(UpdateCheckUi& ui, QObject* parent) : QObject(parent), ui_(ui) {
    connect(&WebCopyINF, &WebCopy::errorInfo, this, &TUpdateCheck::WebCopyINFErrorInfo);
    connect(&WebCopyINF, &WebCopy::copyDone, this, &TUpdateCheck::WebCopyINFCopyDone);
    connect(&WebCopyUPD, &WebCopy::errorInfo, this, &TUpdateCheck::WebCopyUPDErrorInfo);
    connect(&WebCopyUPD, &WebCopy::cancelled, this, &TUpdateCheck::WebCopyUPDCopyCancel);
    connect(&WebCopyUPD, &WebCopy::copyDone, this, &TUpdateCheck::WebCopyUPDCopyDone);
    connect(&WebCopyUPD, &WebCopy::progress, this,
            [this](qint64 received, qint64 total) { ui_.downloadProgress(received, total); });
}

void TUpdateCheck::CheckForUpdates(Start start) {
    // A call while a check runs does nothing, also during the nested event loop in
    // checkInformationFile.
    if (running_) return;
    running_ = true;
    WriteToLog(kLocation, QStringLiteral("Enter"));
    if (APPinformation.INFfileURL.isEmpty()) {
        WriteToLog(kLocation, QStringLiteral("No update location is configured"));
        // Only this first test looks at start; the offline and error messages below also show for
        // scheduled checks.
        if (start == Start::ByHand) showNoLocation();
        end();
        return;
    }
    if (!isOnline()) {
        showError(QStringLiteral("Continue"), kHeading,
                  QStringLiteral("You're not connected to the internet!"));
        end();
        return;
    }
    if (!checkInformationFile()) {
        end();
        return;
    }
    int newVersion = 0;
    QString updateUrl;
    if (!readInformationFile(newVersion, updateUrl)) {
        end();
        return;
    }
    // An equal version counts as current, and GlobalOptions.DontTell silences only this message.
    if (APPinformation.VersionN >= newVersion) {
        if (!GlobalOptions.DontTell)
            showInfo(kHeading, QStringLiteral("No new version is available!"));
        end();
        return;
    }
    // From here the check ends either inside offerDownload or, once the download has started, in
    // WebCopyUPDCopyDone.
    offerDownload(newVersion, updateUrl);
}

void TUpdateCheck::ShowReleaseNotes() {
    if (APPinformation.ReleaseNotesURL.isEmpty())
        showNoLocation();
    else
        ui_.showReleaseNotes(APPinformation.ReleaseNotesURL);
}

// The information file fetched into the data folder, waiting for it; false when that failed
// (and was said).
bool TUpdateCheck::checkInformationFile() {
    // The error fields are cleared first because WebCopyINFCopyDone and the test below read them
    // after the copy.
    UpdateErrorCode = 0;
    UpdateErrorInfo.clear();
    QEventLoop wait;
    // This quit is connected after WebCopyINFCopyDone, which the constructor connects, so any
    // error message is shown before exec() returns. The connection goes away with the loop.
    connect(&WebCopyINF, &WebCopy::copyDone, &wait, &QEventLoop::quit);
    WebCopyINF.start(APPinformation.INFfileURL, APPinformation.INFfileName,
                     kMaxInformationFileBytes);
    wait.exec();
    // The message was already shown by WebCopyINFCopyDone; the code is reset for the next check.
    if (UpdateErrorCode > 0) {
        UpdateErrorCode = 0;
        return false;
    }
    return true;
}

// The newest version and the update file's address; the local file is deleted. False, and
// said, when the first line holds no version (an empty file, a web server's error page).
bool TUpdateCheck::readInformationFile(int& newVersion, QString& updateUrl) {
    QFile file(APPinformation.INFfileName);
    // When the file cannot be opened, newVersion keeps the caller's 0 and the check fails below.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream lines(&file);
        newVersion = versionOfLine(lines.readLine());
        updateUrl = lines.readLine().trimmed();
        file.close();
    }
    // The downloaded copy is removed whether or not it could be read.
    file.remove();
    if (newVersion > 0) return true;
    showError(kOK, kHeading + QStringLiteral("Error downloading info-file!"),
              QStringLiteral("The info-file does not begin with a version number."));
    return false;
}

void TUpdateCheck::offerDownload(int newVersion, const QString& updateUrl) {
    const QString shown = VersionNumberToText(newVersion, 3);
    if (ask(kHeading + QStringLiteral("A new version is available."),
            QStringLiteral("Do you want to see the release notes?")))
        ui_.showReleaseNotes(APPinformation.ReleaseNotesURL);
    if (!ask(kHeading + QStringLiteral("You are using version ") + APPinformation.Version +
                 QStringLiteral(".") + QStringLiteral("\r\n") + QStringLiteral("Version ") + shown +
                 QStringLiteral(" is available for download."),
             QStringLiteral("Do you want to download the update now?"))) {
        end();
        return;
    }
    // UpdateURL is stored in the member because startDownload reads it from there.
    UpdateURL = updateUrl;
    const QString folder = ui_.chooseFolder(QStringLiteral("Select folder for the updatefile"),
                                            GetDocumentsFolder(false));
    // An empty folder means the dialog was cancelled.
    if (folder.isEmpty()) {
        end();
        return;
    }
    startDownload(folder);
}

void TUpdateCheck::startDownload(const QString& folder) {
    // The file name comes from the URL's path alone, so a query string plays no part in it.
    const QString name = ExtractUrlFileName(QUrl(UpdateURL).path());
    UpdateTarget = QDir(folder).filePath(name);
    // All outcome fields are reset so that WebCopyUPDCopyDone reports only this download.
    UpdateCancelled = false;
    OverwriteDeclined = false;
    UpdateErrorCode = 0;
    UpdateErrorInfo.clear();
    if (name.isEmpty() || name == u"." || name == u"..") {
        // An address without a usable file name goes through the same slots as a failed copy, so
        // the user sees the usual error and end() runs.
        WebCopyUPDErrorInfo(QNetworkReply::ProtocolUnknownError,
                            QStringLiteral("The update address names no file: ") + UpdateURL);
        WebCopyUPDCopyDone();
        return;
    }
    // Declining the overwrite sets OverwriteDeclined, which WebCopyUPDCopyDone reports as a cancel
    // by the user.
    if (QFileInfo::exists(UpdateTarget) && !WebCopyUPDCopyOverWrite(UpdateTarget)) {
        WebCopyUPDCopyDone();
        return;
    }
    WriteToLog(kLocation,
               QStringLiteral("Download ") + UpdateURL + QStringLiteral(" to ") + UpdateTarget);
    ui_.downloadStarted(UpdateURL, UpdateTarget, [this] { cancelDownload(); });
    // Returns at once; WebCopy reports the end later through a queued copyDone.
    WebCopyUPD.start(UpdateURL, UpdateTarget);
}

void TUpdateCheck::WebCopyINFErrorInfo(int errorCode, const QString& errorInfo) {
    UpdateErrorCode = errorCode;
    UpdateErrorInfo = errorInfo;
}

void TUpdateCheck::WebCopyINFCopyDone() {
    // Only failures are reported here; on success checkInformationFile goes on to read the file.
    if (UpdateErrorCode != 0)
        showError(kOK, kHeading + QStringLiteral("Error downloading info-file!"),
                  HandleHTMLescapeChars(UpdateErrorInfo));
}

void TUpdateCheck::WebCopyUPDErrorInfo(int errorCode, const QString& errorInfo) {
    UpdateErrorCode = errorCode;
    UpdateErrorInfo = errorInfo;
}

bool TUpdateCheck::WebCopyUPDCopyOverWrite(const QString& tgtfile) {
    const bool allow =
        ask(kHeading + HandleHTMLescapeChars(tgtfile) + QStringLiteral(" already exists."),
            QStringLiteral("Do you want to overwrite it?"));
    OverwriteDeclined = !allow;
    return allow;
}

// A cancel sets only this flag; WebCopy emits copyDone right after it, with no error code.
void TUpdateCheck::WebCopyUPDCopyCancel() { UpdateCancelled = true; }

void TUpdateCheck::WebCopyUPDCopyDone() {
    ui_.downloadEnded();
    // The first matching case wins: an error outranks a cancel, which outranks a declined
    // overwrite. Otherwise the file was saved at UpdateTarget.
    if (UpdateErrorCode != 0)
        showError(kOK, kHeading + QStringLiteral("Error downloading updatefile!"),
                  HandleHTMLescapeChars(UpdateErrorInfo));
    else if (UpdateCancelled)
        showInfo(kHeading, QStringLiteral("Download has been cancelled!"));
    else if (OverwriteDeclined)
        showInfo(kHeading, QStringLiteral("Download was cancelled by the user!"));
    else
        showInfo(kHeading + HandleHTMLescapeChars(UpdateTarget),
                 QStringLiteral("has been downloaded!"));
    end();
}

void TUpdateCheck::end() {
    WriteToLog(kLocation, QStringLiteral("Exit"));
    // running_ is cleared before finished() so that a slot may start a new check.
    running_ = false;
    emit finished();
}
