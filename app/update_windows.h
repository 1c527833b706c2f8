#pragma once

#include "app/frm_update_info.h"
#include "data/update_check.h"

#include <QElapsedTimer>
#include <QPointer>

class QWidget;

// The player's windows for the update check: the release notes, the folder picker and the
// download's progress window, over the main window.
class UpdateWindows : public UpdateCheckUi {
public:
    explicit UpdateWindows(QWidget* mainWindow) : mainWindow_(mainWindow) {}
    ~UpdateWindows() override;

    void showReleaseNotes(const QString& url) override;
    QString chooseFolder(const QString& caption, const QString& start) override;
    void downloadStarted(const QString& url, const QString& target,
                         std::function<void()> cancel) override;
    void downloadProgress(qint64 received, qint64 total) override;
    void downloadEnded() override;

    TFrmDownloadProgress* progressWindow() const { return progress_; }

private:
    QWidget* mainWindow_;
    QPointer<TFrmDownloadProgress> progress_;
    QElapsedTimer clock_;
};
