#pragma once

#include "export/copy_controller.h"
#include "export/file_list.h"

#include <functional>

#include <QDialog>

class ExportListView;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;

// The window "Copy Playlist": the planned files, the destination folder and the copy with its
// progress. The list and the copy live in their own classes; the window shows and forwards.
class TFrmCopyPlaylist : public QDialog {
    Q_OBJECT

public:
    // entries: the playlist's entries, in order. mainWindow places the window.
    TFrmCopyPlaylist(QList<ExportEntry> entries, QWidget* mainWindow);
    ~TFrmCopyPlaylist() override;

    // Opens the options dialog on the given page; true when it closed with OK and the
    // options were applied. The caller sets it before showing the window.
    std::function<bool(int page)> openOptions;

    ExportFileList& list() { return list_; }
    QString folder() const;
    void setFolder(const QString& folder);
    // Starts the copy ("Copy the files").
    void btnCopyClick();
    void BuildList();

signals:
    // The copy has ended and its message has been shown.
    void copyFinished(const CopyResult& result);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormShow();
    void btnOptionsClick();
    void btnFolderClick();
    void showTotals();
    void showProgress(int file, int fileCount, qint64 bytesDone, qint64 bytesTotal);
    void copyDone(const CopyResult& result);
    void setBusy(bool busy);

    QList<ExportEntry> entries_;
    ExportFileList list_{QStringLiteral("Track/Title/Artist/Album")};
    CopyController copier_;
    ExportListView* PLX = nullptr;
    QAction* btnOptions = nullptr;
    QAction* btnRebuild = nullptr;
    QAction* btnCopy = nullptr;
    QAction* btnClose = nullptr;
    QLabel* laFolder = nullptr;
    QPushButton* btnFolder = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* statusFiles_ = nullptr;
    QLabel* statusSize_ = nullptr;
    QLabel* statusTime_ = nullptr;
    bool shown_ = false;
};
