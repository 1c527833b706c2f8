/*
 * Runs the copy window: an ExportFileList named by the copy mask and shown in PLX, and a
 * CopyController that copies the rows to the folder shown in laFolder. On the first show, FormShow
 * takes the folder from the options and builds the list. btnCopyClick hands the current rows and
 * folder to the controller, whose progress and finished signals drive the bar and copyDone.
 * setBusy locks the list and buttons and shows the progress row for as long as a copy runs, and
 * closing during a copy only cancels it.
 */
#include "export/frm_copy_playlist.h"

#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"
#include "export/export_list_view.h"
#include "options/program_options.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Options page handed to openOptions by btnOptionsClick.
constexpr int kOptionsPage = 6;
// FormShow places the window this many pixels right of and below the main window's corner.
constexpr int kWindowOffset = 50;

}  // namespace

TFrmCopyPlaylist::TFrmCopyPlaylist(QList<ExportEntry> entries, QWidget* mainWindow)
    : QDialog(mainWindow), entries_(std::move(entries)) {
    setObjectName(QStringLiteral("frmCopyPlaylist"));
    setWindowTitle(QStringLiteral("Copy Playlist"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 520);

    auto* toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnOptions = AddToolAction(toolbar, QStyle::SP_FileDialogDetailedView,
                               QStringLiteral("Options"), QStringLiteral("Copy Playlist Options"));
    btnRebuild = AddToolAction(toolbar, QStyle::SP_BrowserReload, QStringLiteral("Rebuild"),
                               QStringLiteral("Rebuild filelist"));
    btnCopy = AddToolAction(toolbar, QStyle::SP_DialogSaveButton, QStringLiteral("Copy"),
                            QStringLiteral("Copy the files"));
    btnClose = AddToolAction(toolbar, QStyle::SP_DialogCloseButton, QStringLiteral("Close"),
                             QStringLiteral("Close Window"));

    auto* folderBox = new QGroupBox(QStringLiteral("Destination folder"), this);
    auto* folderRow = new QHBoxLayout(folderBox);
    laFolder = new QLabel(folderBox);
    laFolder->setObjectName(QStringLiteral("laFolder"));
    laFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnFolder = new QPushButton(QStringLiteral("Change..."), folderBox);
    folderRow->addWidget(laFolder, 1);
    folderRow->addWidget(btnFolder);

    auto* listBox = new QGroupBox(QStringLiteral("Files to copy"), this);
    auto* listLayout = new QVBoxLayout(listBox);
    PLX = new ExportListView(list_, listBox);
    listLayout->addWidget(PLX);

    auto* progressRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progressText_ = new QLabel(this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setToolTip(QStringLiteral("Stop copying after the current file"));
    progressRow->addWidget(progressText_);
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(btnCancel);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    statusFiles_ = new QLabel(status);
    statusSize_ = new QLabel(status);
    statusTime_ = new QLabel(status);
    for (QLabel* panel : {statusFiles_, statusSize_, statusTime_}) status->addWidget(panel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addWidget(folderBox);
    layout->addWidget(listBox, 1);
    layout->addLayout(progressRow);
    layout->addWidget(status);
    // setBusy touches PLX, the buttons and the progress row, so it can run only once all of them
    // exist. Here it hides the progress row until a copy starts.
    setBusy(false);

    connect(btnOptions, &QAction::triggered, this, &TFrmCopyPlaylist::btnOptionsClick);
    connect(btnRebuild, &QAction::triggered, this, &TFrmCopyPlaylist::BuildList);
    connect(btnCopy, &QAction::triggered, this, &TFrmCopyPlaylist::btnCopyClick);
    connect(btnClose, &QAction::triggered, this, &QDialog::close);
    connect(btnFolder, &QPushButton::clicked, this, &TFrmCopyPlaylist::btnFolderClick);
    connect(btnCancel, &QPushButton::clicked, &copier_, &CopyController::cancel);
    connect(&list_, &ExportFileList::totalsChanged, this, &TFrmCopyPlaylist::showTotals);
    connect(&copier_, &CopyController::progress, this, &TFrmCopyPlaylist::showProgress);
    connect(&copier_, &CopyController::finished, this, &TFrmCopyPlaylist::copyDone);
}

TFrmCopyPlaylist::~TFrmCopyPlaylist() {
    WriteToLog(QStringLiteral("frmCopyPlaylist.FormClose"), QStringLiteral("Closed with caFree"));
}

// The folder lives only in the label, and the copy takes it from here, so a folder picked with
// Change... is used without being written to the options.
QString TFrmCopyPlaylist::folder() const { return laFolder->text(); }

void TFrmCopyPlaylist::setFolder(const QString& folder) { laFolder->setText(folder); }

void TFrmCopyPlaylist::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!std::exchange(shown_, true)) FormShow();
}

void TFrmCopyPlaylist::FormShow() {
    WriteToLog(QStringLiteral("frmCopyPlaylist.FormShow"), QStringLiteral("Enter"));
    if (parentWidget())
        move(parentWidget()->window()->pos() + QPoint(kWindowOffset, kWindowOffset));
    setFolder(ProgramOptions.CopyPlaylistFolder);
    statusTime_->clear();
    setBusy(false);
    BuildList();
}

// Builds from the stored entries again, so rows deleted from the list come back in playlist order.
void TFrmCopyPlaylist::BuildList() {
    list_.BuildList(entries_, ProgramOptions.CopyPlaylistFilemask);
}

void TFrmCopyPlaylist::showTotals() {
    statusFiles_->setText(QStringLiteral("Files to copy: %1").arg(list_.FileCount()));
    statusSize_->setText(QStringLiteral("Size: %1 bytes").arg(FormatByteCount(list_.TotalSize())));
    statusTime_->setText(QStringLiteral("Playing Time: ") +
                         SecondsToTimeText(list_.TotalSeconds()));
}

void TFrmCopyPlaylist::btnOptionsClick() {
    if (!openOptions || !openOptions(kOptionsPage)) return;
    // After OK, the folder goes back to the options' folder, replacing one chosen with Change...,
    // and the names are remade from the new mask in the current row order.
    setFolder(ProgramOptions.CopyPlaylistFolder);
    list_.RebuildList(ProgramOptions.CopyPlaylistFilemask);
}

void TFrmCopyPlaylist::btnFolderClick() {
    // The picker opens at the options' folder, not at the one shown. An empty answer, as from
    // Cancel, keeps the shown folder.
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder"),
                                                             ProgramOptions.CopyPlaylistFolder);
    if (!chosen.isEmpty()) setFolder(chosen);
}

void TFrmCopyPlaylist::btnCopyClick() {
    // Returns at once while a copy runs, so one copy never starts over another.
    if (copier_.running()) return;
    setBusy(true);
    // The bar counts per mille of the bytes, a range that fits an int whatever the total size;
    // showProgress scales to it.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    copier_.start(CopyJobs(list_.rows(), folder()));
}

void TFrmCopyPlaylist::showProgress(int file, int fileCount, qint64 bytesDone, qint64 bytesTotal) {
    progressText_->setText(QStringLiteral("%1 / %2").arg(file).arg(fileCount));
    // Scales to 0..1000 in 64-bit arithmetic: 2,500,000 of 10,000,000 bytes gives 250, a quarter
    // bar. A zero total gives 0 instead of dividing by zero.
    progress_->setValue(bytesTotal > 0 ? int(bytesDone * 1000 / bytesTotal) : 0);
}

void TFrmCopyPlaylist::copyDone(const CopyResult& result) {
    // Each failure text goes to the log; the message shows only the counts.
    for (const QString& failure : result.Failures)
        WriteToLog(QStringLiteral("frmCopyPlaylist.btnCopyClick"), failure);
    progress_->setValue(progress_->maximum());
    ShowSMD(4, 0, QStringLiteral("Continue"), {},
            QStringLiteral("%1 files copied!").arg(result.Copied),
            QStringLiteral("%1 files not copied!").arg(result.NotCopied));
    setBusy(false);
    // copyFinished comes after the message and after the controls are unlocked.
    emit copyFinished(result);
}

void TFrmCopyPlaylist::setBusy(bool busy) {
    btnOptions->setEnabled(!busy);
    btnRebuild->setEnabled(!busy);
    btnCopy->setEnabled(!busy);
    btnFolder->setEnabled(!busy);
    PLX->setEnabled(!busy);
    progress_->setVisible(busy);
    progressText_->setVisible(busy);
    btnCancel->setVisible(busy);
}

void TFrmCopyPlaylist::closeEvent(QCloseEvent* event) {
    // The copy stops after its current chunk; nothing partial stays behind.
    if (copier_.running()) {
        // The close is refused. The cancel stops the copy, and the window can be closed again once
        // it has finished.
        copier_.cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrmCopyPlaylist::reject() {
    // Escape reaches reject, not closeEvent; while a copy runs, it only asks the copy to stop.
    if (copier_.running()) {
        copier_.cancel();
        return;
    }
    QDialog::reject();
}
