#pragma once

#include "export/burn_controller.h"
#include "export/file_list.h"

#include <functional>

#include <QDialog>

class ExportListView;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The window "Copy playlist to CD/DVD ": the files, the drive and its medium, the messages
// and the progress of a write. BurnController holds the routines; the window shows them.
class TFrmBurnPlaylist : public QDialog {
    Q_OBJECT

public:
    TFrmBurnPlaylist(platform::Burner& burner, QList<ExportEntry> entries, QWidget* mainWindow);
    ~TFrmBurnPlaylist() override;

    // Opens the options dialog on the given page; true when it closed with OK and the
    // options were applied. The caller sets it before showing the window.
    std::function<bool(int page)> openOptions;

    BurnController& controller() { return controller_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QGroupBox* buildOptions();
    QGroupBox* buildMedia();
    QGroupBox* buildProgress();
    void FormShow();
    void btnBurnClick();
    void btnOptionsClick();
    void showMedia();
    void showProgress();
    void showButtons();
    void showTotals();

    QList<ExportEntry> entries_;
    ExportFileList list_{QStringLiteral("Files to copy")};
    BurnController controller_;
    bool shown_ = false;

    QAction* btnExit = nullptr;
    QAction* btnBurn = nullptr;
    QAction* btnRebuild = nullptr;
    QAction* btnOptions = nullptr;
    QAction* btnErase = nullptr;
    QAction* btnEject = nullptr;
    QAction* btnLoad = nullptr;
    QGroupBox* paFiles = nullptr;
    ExportListView* PLX = nullptr;
    QComboBox* cbDrives = nullptr;
    QCheckBox* cbFinalize = nullptr;
    QCheckBox* cbTestWrite = nullptr;
    QLineEdit* edDir = nullptr;
    QLineEdit* edVolumeName = nullptr;
    QList<QLabel*> media_;
    QLabel* laStatus = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* laTotalBytes = nullptr;
    QLabel* laBytesDone = nullptr;
    QLabel* laWriteSpeed = nullptr;
    QPushButton* btnAbort = nullptr;
    QPlainTextEdit* meMessages = nullptr;
};
