#pragma once

#include "data/web_copy.h"

#include <functional>

#include <QObject>
#include <QString>

// What the update check needs of the user beyond the message dialogs: the release-notes
// window, the folder picker and the download's progress window. The player's windows stand
// behind it; tests answer it.
class UpdateCheckUi {
public:
    virtual ~UpdateCheckUi() = default;
    // The release notes at url, modal.
    virtual void showReleaseNotes(const QString& url) = 0;
    // A folder picked in a dialog with this caption that opens at start; empty when cancelled.
    virtual QString chooseFolder(const QString& caption, const QString& start) = 0;
    // The progress window of the update file's download: shown when it starts, fed as bytes
    // arrive, closed when it ends. Its cancel button calls cancel.
    virtual void downloadStarted(const QString& url, const QString& target,
                                 std::function<void()> cancel) = 0;
    virtual void downloadProgress(qint64 received, qint64 total) = 0;
    virtual void downloadEnded() = 0;
};

// Where updates come from: the information file and the release notes of this program
// (APPinformation.INFfileURL and ReleaseNotesURL) at location, a folder address. An empty
// location clears both: no update location is configured.
void SetUpdateLocation(const QString& location);

// Whether the computer is online, as the desktop's network information tells; true when it
// cannot tell.
bool ComputerIsOnline();

// The update check: asks the download location whether a newer version exists, offers the
// release notes and the download, and saves the update file in a folder the user picks. The
// program never runs or opens what it downloads. One check runs at a time, on the thread
// that made the object.
class TUpdateCheck : public QObject {
    Q_OBJECT

public:
    enum class Start { ByHand, Scheduled };

    explicit TUpdateCheck(UpdateCheckUi& ui, QObject* parent = nullptr);

    // The whole check. Returns when it has ended or the update file's download has started;
    // finished() comes when all is over. A scheduled check without an update location only
    // logs; one started by hand says that none is configured. Nothing while a check runs.
    void CheckForUpdates(Start start = Start::ByHand);
    bool running() const { return running_; }
    // "View releasenotes": the release-notes window, or the message that no update location
    // is configured.
    void ShowReleaseNotes();
    // The download's cancel button.
    void cancelDownload() { WebCopyUPD.cancel(); }

    // The connection test; ComputerIsOnline unless a test says otherwise.
    std::function<bool()> isOnline = ComputerIsOnline;

    // The state of the last download.
    int UpdateErrorCode = 0;
    QString UpdateErrorInfo;
    QString UpdateURL;
    QString UpdateTarget;
    bool UpdateCancelled = false;
    bool OverwriteDeclined = false;

signals:
    void finished();

private:
    bool checkInformationFile();
    bool readInformationFile(int& newVersion, QString& updateUrl);
    void offerDownload(int newVersion, const QString& updateUrl);
    void startDownload(const QString& folder);
    void WebCopyINFErrorInfo(int errorCode, const QString& errorInfo);
    void WebCopyINFCopyDone();
    void WebCopyUPDErrorInfo(int errorCode, const QString& errorInfo);
    bool WebCopyUPDCopyOverWrite(const QString& tgtfile);
    void WebCopyUPDCopyCancel();
    void WebCopyUPDCopyDone();
    void end();

    UpdateCheckUi& ui_;
    WebCopy WebCopyINF;
    WebCopy WebCopyUPD;
    bool running_ = false;
};
