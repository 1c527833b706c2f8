/*
 * Carries out the update check's window calls over the main window: the release notes and the
 * folder picker block until closed, and one progress window lives from downloadStarted to
 * downloadEnded, fed by downloadProgress between them.
 */
#include "app/update_windows.h"

#include "app/frm_update_info.h"

#include <QApplication>
#include <QFileDialog>

UpdateWindows::~UpdateWindows() { delete progress_; }

void UpdateWindows::showReleaseNotes(const QString& url) {
    TFrmUpdateInfo notes(url, mainWindow_);
    notes.exec();
}

QString UpdateWindows::chooseFolder(const QString& caption, const QString& start) {
    return QFileDialog::getExistingDirectory(mainWindow_, caption, start);
}

void UpdateWindows::downloadStarted(const QString& url, const QString& target,
                                    std::function<void()> cancel) {
    // A second start replaces any window still open.
    delete progress_;
    progress_ = new TFrmDownloadProgress(url, target, mainWindow_);
    // Started from a modal window (the options' "Check now"), the progress window must stay
    // usable above it: it is modal itself while it runs.
    if (QApplication::activeModalWidget()) progress_->setWindowModality(Qt::ApplicationModal);
    // The window is the connection's context, so the cancel callback goes away with it.
    QObject::connect(progress_, &TFrmDownloadProgress::cancelClicked, progress_,
                     [cancel = std::move(cancel)] { cancel(); });
    clock_.start();
    progress_->show();
}

void UpdateWindows::downloadProgress(qint64 received, qint64 total) {
    if (progress_) progress_->showProgress(received, total, clock_.elapsed());
}

void UpdateWindows::downloadEnded() {
    // Freed later on the event loop; the pointer is cleared at once.
    if (progress_) progress_->deleteLater();
    progress_ = nullptr;
}
