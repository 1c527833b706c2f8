/*
 * Builds the burn window around a BurnController that does the drive work and an ExportFileList
 * that the list view PLX shows. Buttons and the drive combo forward to the controller, and the
 * controller answers through its signals (messages, media, progress, buttons), which the show*
 * slots copy into text, labels, the bar and enabled states. On the first show, FormShow copies the
 * controller's option fields into the edits, hands it the playlist entries and mask, and fills the
 * drive combo. Before a burn, btnBurnClick copies the edits back. Closing is refused while the
 * controller's button state forbids Exit.
 */
#include "export/frm_burn_playlist.h"

#include "data/log.h"
#include "export/export_list_view.h"
#include "options/program_options.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Options page handed to openOptions by btnOptionsClick.
constexpr int kOptionsPage = 5;
// Pixels right and down from the main window's top-left corner where FormShow places this window:
// a main window at (100, 80) puts it at (150, 130).
constexpr int kWindowOffset = 50;

}  // namespace

// list_ is declared before controller_, so it is already constructed when controller_ is given it
// here; reordering those two members would hand the controller a list not yet built.
TFrmBurnPlaylist::TFrmBurnPlaylist(platform::Burner& burner, QList<ExportEntry> entries,
                                   QWidget* mainWindow)
    : QDialog(mainWindow), entries_(std::move(entries)), controller_(burner, list_) {
    setObjectName(QStringLiteral("frmBurnPlaylist"));
    setWindowTitle(QStringLiteral("Copy playlist to CD/DVD "));
    // The window deletes itself when closed, so its destructor runs at close and its child widgets
    // go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(980, 640);

    auto* toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnExit = AddToolAction(toolbar, QStyle::SP_DialogCloseButton, QStringLiteral("Exit"),
                            QStringLiteral("Exit"));
    btnBurn = AddToolAction(toolbar, QStyle::SP_DriveCDIcon, QStringLiteral("Burn"),
                            QStringLiteral("Burn CD/DVD"));
    btnRebuild = AddToolAction(toolbar, QStyle::SP_BrowserReload, QStringLiteral("Rebuild"),
                               QStringLiteral("Rebuild filelist"));
    btnOptions = AddToolAction(toolbar, QStyle::SP_FileDialogDetailedView,
                               QStringLiteral("Options"), QStringLiteral("Options"));
    btnErase = AddToolAction(toolbar, QStyle::SP_TrashIcon, QStringLiteral("Erase"),
                             QStringLiteral("Quick Erase CD/DVD"));
    btnEject = AddToolAction(toolbar, QStyle::SP_ArrowUp, QStringLiteral("Eject"),
                             QStringLiteral("Eject CD/DVD"));
    btnLoad = AddToolAction(toolbar, QStyle::SP_ArrowDown, QStringLiteral("Load"),
                            QStringLiteral("Load CD/DVD"));

    // This group box's title carries the totals line, which showTotals sets.
    paFiles = new QGroupBox(this);
    auto* filesLayout = new QVBoxLayout(paFiles);
    PLX = new ExportListView(list_, paFiles);
    filesLayout->addWidget(PLX);

    auto* side = new QVBoxLayout;
    // The build helpers create cbDrives, btnAbort and the labels that the connect calls below use,
    // so they must run before those calls.
    side->addWidget(buildOptions());
    side->addWidget(buildMedia());
    side->addWidget(buildProgress());
    side->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(paFiles, 3);
    top->addLayout(side, 2);

    meMessages = new QPlainTextEdit(this);
    meMessages->setReadOnly(true);
    // Once the log passes 5000 lines, the oldest are dropped, so a long session does not grow it
    // without bound.
    meMessages->setMaximumBlockCount(5000);
    auto* messagesBox = new QGroupBox(QStringLiteral("Messages"), this);
    (new QVBoxLayout(messagesBox))->addWidget(meMessages);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addLayout(top, 3);
    layout->addWidget(messagesBox, 1);

    connect(btnExit, &QAction::triggered, this, &QDialog::close);
    connect(btnBurn, &QAction::triggered, this, &TFrmBurnPlaylist::btnBurnClick);
    // Rebuild starts again from the playlist entries, bringing back deleted rows in their first
    // order; the Options button instead keeps the current rows.
    connect(btnRebuild, &QAction::triggered, this,
            [this] { list_.BuildList(entries_, ProgramOptions.BurnPlaylistFilemask); });
    connect(btnOptions, &QAction::triggered, this, &TFrmBurnPlaylist::btnOptionsClick);
    connect(btnErase, &QAction::triggered, &controller_, &BurnController::btnEraseClick);
    connect(btnEject, &QAction::triggered, &controller_, &BurnController::btnEjectClick);
    connect(btnLoad, &QAction::triggered, &controller_, &BurnController::btnLoadClick);
    connect(btnAbort, &QPushButton::clicked, &controller_, &BurnController::btnAbortClick);
    // activated fires only for a user's choice, so setting the index in FormShow does not reach
    // cbDrivesChange. The tooltip then shows the full drive text, and focus goes back to the list.
    connect(cbDrives, &QComboBox::activated, this, [this](int index) {
        controller_.cbDrivesChange(index);
        cbDrives->setToolTip(cbDrives->currentText());
        PLX->setFocus();
    });
    connect(&controller_, &BurnController::messageAdded, meMessages,
            &QPlainTextEdit::appendPlainText);
    connect(&controller_, &BurnController::mediaInfoChanged, this, &TFrmBurnPlaylist::showMedia);
    connect(&controller_, &BurnController::progressChanged, this, &TFrmBurnPlaylist::showProgress);
    connect(&controller_, &BurnController::buttonsChanged, this, &TFrmBurnPlaylist::showButtons);
    connect(&list_, &ExportFileList::totalsChanged, this, &TFrmBurnPlaylist::showTotals);
}

TFrmBurnPlaylist::~TFrmBurnPlaylist() {
    WriteToLog(QStringLiteral("frmBurnPlaylist.FormClose"), QStringLiteral("Closed with caFree"));
}

QGroupBox* TFrmBurnPlaylist::buildOptions() {
    auto* box = new QGroupBox(QStringLiteral("Burn options"), this);
    auto* form = new QFormLayout(box);
    cbDrives = new QComboBox(box);
    cbDrives->setObjectName(QStringLiteral("cbDrives"));
    cbFinalize = new QCheckBox(QStringLiteral("Finalize Disc"), box);
    cbTestWrite = new QCheckBox(QStringLiteral("Test Write"), box);
    edDir = new QLineEdit(box);
    edVolumeName = new QLineEdit(box);
    form->addRow(QStringLiteral("Selected Drive"), cbDrives);
    form->addRow(QString(), cbFinalize);
    form->addRow(QString(), cbTestWrite);
    form->addRow(QStringLiteral("Destination Folder"), edDir);
    form->addRow(QStringLiteral("Volume Name"), edVolumeName);
    return box;
}

QGroupBox* TFrmBurnPlaylist::buildMedia() {
    auto* box = new QGroupBox(QStringLiteral("Media information"), this);
    auto* form = new QFormLayout(box);
    // Seven labels are kept in media_ in caption order. showMedia fills them by the same index, so
    // a caption added here needs its text at the same place there.
    for (const char* caption : {"Type:", "Disc erasable?", "Disc writable?",
                                "Sessions:", "Total bytes:", "Free bytes:", "Write speed:"}) {
        media_.append(new QLabel(box));
        form->addRow(QString::fromLatin1(caption), media_.last());
    }
    return box;
}

QGroupBox* TFrmBurnPlaylist::buildProgress() {
    auto* box = new QGroupBox(QStringLiteral("Progress"), this);
    auto* form = new QFormLayout(box);
    laStatus = new QLabel(box);
    pbProgress = new QProgressBar(box);
    laTotalBytes = new QLabel(box);
    laBytesDone = new QLabel(box);
    laWriteSpeed = new QLabel(box);
    form->addRow(QStringLiteral("Status:"), laStatus);
    form->addRow(QStringLiteral("Progress"), pbProgress);
    form->addRow(QStringLiteral("Total bytes:"), laTotalBytes);
    form->addRow(QStringLiteral("Bytes done:"), laBytesDone);
    form->addRow(QStringLiteral("Write speed (KB/s):"), laWriteSpeed);
    btnAbort = new QPushButton(QStringLiteral("Abort"), box);
    btnAbort->setToolTip(QStringLiteral("Abort the update now!"));
    form->addRow(QString(), btnAbort);
    return box;
}

void TFrmBurnPlaylist::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange sets shown_ and answers its old value, so FormShow runs on the first show
    // only, not when the window is shown again after being hidden.
    if (!std::exchange(shown_, true)) FormShow();
}

void TFrmBurnPlaylist::FormShow() {
    if (parentWidget())
        move(parentWidget()->window()->pos() + QPoint(kWindowOffset, kWindowOffset));
    // The edits start from the controller's fields; btnBurnClick writes the edited values back.
    edDir->setText(controller_.DestinationFolder);
    edVolumeName->setText(controller_.VolumeName);
    cbFinalize->setChecked(controller_.Finalize);
    cbTestWrite->setChecked(controller_.TestWrite);
    controller_.FormShow(ProgramOptions.BurnPlaylistDevice, entries_,
                         ProgramOptions.BurnPlaylistFilemask);
    // The combo is filled only after controller_.FormShow, from what drives() and selectedDrive()
    // answer at that point.
    cbDrives->addItems(controller_.drives());
    cbDrives->setCurrentIndex(controller_.selectedDrive());
    cbDrives->setToolTip(cbDrives->currentText());
}

void TFrmBurnPlaylist::btnBurnClick() {
    // The controller reads the on-screen options only here, so changes to them count from the next
    // burn click.
    controller_.DestinationFolder = edDir->text();
    controller_.VolumeName = edVolumeName->text();
    controller_.Finalize = cbFinalize->isChecked();
    controller_.TestWrite = cbTestWrite->isChecked();
    controller_.btnBurnClick();
}

void TFrmBurnPlaylist::btnOptionsClick() {
    // Nothing changes when no options callback is set or the dialog was cancelled. After OK, the
    // names are remade with the possibly new mask, keeping the rows and their order.
    if (!openOptions || !openOptions(kOptionsPage)) return;
    list_.RebuildList(ProgramOptions.BurnPlaylistFilemask);
}

void TFrmBurnPlaylist::showTotals() { paFiles->setTitle(controller_.filesCaption()); }

void TFrmBurnPlaylist::showMedia() {
    const MediaInfo& info = controller_.mediaInfo();
    const QStringList texts{info.Type,       info.Erasable,  info.Writable,  info.Sessions,
                            info.TotalBytes, info.FreeBytes, info.WriteSpeed};
    for (int i = 0; i < media_.size(); ++i) media_[i]->setText(texts.at(i));
}

void TFrmBurnPlaylist::showProgress() {
    const BurnProgress& progress = controller_.progress();
    laStatus->setText(progress.Status);
    // A bar without a maximum would run as "busy": it shows empty instead.
    pbProgress->setRange(0, int(std::max<qint64>(progress.Maximum, 1)));
    pbProgress->setValue(int(progress.Value));
    laTotalBytes->setText(progress.TotalBytes);
    laBytesDone->setText(progress.BytesDone);
    laWriteSpeed->setText(progress.WriteSpeed);
    btnAbort->setVisible(progress.AbortVisible);
}

void TFrmBurnPlaylist::showButtons() {
    const BurnButtons& buttons = controller_.buttons();
    // Each flag of the controller's button state enables one control; Exit also locks the burn
    // options below.
    PLX->setEnabled(buttons.List);
    cbDrives->setEnabled(buttons.Drives);
    btnLoad->setEnabled(buttons.Load);
    btnEject->setEnabled(buttons.Eject);
    btnErase->setEnabled(buttons.Erase);
    btnOptions->setEnabled(buttons.Options);
    btnRebuild->setEnabled(buttons.Rebuild);
    btnBurn->setEnabled(buttons.Burn);
    btnExit->setEnabled(buttons.Exit);
    // What a write in progress takes from the options cannot change while it runs.
    for (QWidget* option :
         std::initializer_list<QWidget*>{cbFinalize, cbTestWrite, edDir, edVolumeName})
        option->setEnabled(buttons.Exit);
}

void TFrmBurnPlaylist::closeEvent(QCloseEvent* event) {
    // The window cannot go while the drive works for it.
    if (!controller_.buttons().Exit) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrmBurnPlaylist::reject() {
    // The Escape key reaches the dialog through reject, not closeEvent, so the same Exit check
    // keeps the window open while the drive is busy.
    if (controller_.buttons().Exit) QDialog::reject();
}
