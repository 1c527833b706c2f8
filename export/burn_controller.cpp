/*
 * Drives a disc burn window through platform::Burner. FormShow lists the drives, selects one and
 * builds the file list. Each button handler then calls the burner and refreshes the media,
 * progress and button state, announcing each change by a signal. Two timers poll the burner:
 * tmrCheck waits for a medium to become ready after show, load or erase, and tmrWrite refreshes
 * progress during a burn until WriteDone stops it. Messages are time-stamped, kept, logged and
 * emitted, and SetButtons runs again after each action because the enabled controls depend on the
 * burner's status and the medium.
 */
#include "export/burn_controller.h"

#include "data/file_utils.h"
#include "data/log.h"
#include "platform/burner.h"

#include <QFileInfo>
#include <QLocale>
#include <QTime>

namespace {

constexpr qint64 kBlock = 2048;
// Disc types below 4 (UNKNOWN to CDRW in DiscTypeName's table) use the CD speed factor, all others
// the DVD one.
constexpr int kFirstDvdType = 4;
constexpr double kCdSpeed = 176.46;
constexpr double kDvdSpeed = 1385;
constexpr int kAfterBurnMs = 2000;

// Indexed by the burner's component status; a status past the end of the list shows as an empty
// text.
const QStringList& StatusTexts() {
    static const QStringList texts{QStringLiteral(" Idle "),
                                   QStringLiteral(" Writing "),
                                   QStringLiteral(" Erasing "),
                                   QStringLiteral(" Background format "),
                                   QStringLiteral(" Closing track "),
                                   QStringLiteral(" Closing disk "),
                                   QStringLiteral(" Preparing "),
                                   QStringLiteral(" Aborting "),
                                   QStringLiteral(" Importing session "),
                                   QStringLiteral(" Burn error: Aborting "),
                                   QStringLiteral(" Verifying "),
                                   QStringLiteral(" Gen. Sm. Ref ")};
    return texts;
}

QString DiscTypeName(int type) {
    static const QStringList names{
        QStringLiteral("UNKNOWN"),    QStringLiteral("CDROM"),     QStringLiteral("CDR"),
        QStringLiteral("CDRW"),       QStringLiteral("DVDROM"),    QStringLiteral("DVDR"),
        QStringLiteral("DVDRAM"),     QStringLiteral("DVDRW"),     QStringLiteral("DVDRWRO"),
        QStringLiteral("DVDRWSR"),    QStringLiteral("DVDPLUSRW"), QStringLiteral("DVDPLUSR"),
        QStringLiteral("DVDPLUSRDL"), QStringLiteral("DDCDROM"),   QStringLiteral("DDCDR"),
        QStringLiteral("DDCDRW")};
    // A type outside the table, negative ones included, gives "UNKNOWN".
    return names.value(type, names.first());
}

QString TruthText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// The locale's long time format without its time-zone letter: "HH:mm:ss t" becomes "HH:mm:ss" once
// the t is removed and the trailing space trimmed.
QString TimeStamp() {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(u't');
    return QTime::currentTime().toString(format.trimmed());
}

}  // namespace

// For example, 7058 KB/s on a CD type is 7058 / 176.46 ≈ 40, shown as "40 x"; 11080 KB/s on a DVD
// type is 11080 / 1385 = 8, shown as "8 x".
QString WriteSpeedText(int kilobytesPerSecond, int discType) {
    const double factor = discType < kFirstDvdType ? kCdSpeed : kDvdSpeed;
    return QStringLiteral("%1 x").arg(qRound(kilobytesPerSecond / factor));
}

QString BlockBytesText(qint64 blocks) { return FormatByteCount(blocks * kBlock); }

BurnController::BurnController(platform::Burner& burner, ExportFileList& list, QObject* parent)
    : QObject(parent), burner_(burner), list_(list) {
    // Progress is polled every 50 ms during a burn; tmrCheck is later restarted with its own
    // interval, 1000 ms in FormShow and 200 ms after erase or load.
    tmrWrite.setInterval(50);
    tmrCheck.setInterval(200);
    connect(&tmrWrite, &QTimer::timeout, this, &BurnController::tmrWriteTimer);
    connect(&tmrCheck, &QTimer::timeout, this, &BurnController::tmrCheckTimer);
    connect(&burner_, &platform::Burner::writeDone, this, &BurnController::WriteDone);
    connect(&burner_, &platform::Burner::eraseDone, this, &BurnController::EraseDone);
    WriteToLog(QStringLiteral("frmBurnPlaylist.FormCreate"), QStringLiteral("Created"));
}

void BurnController::FormShow(QChar device, const QList<ExportEntry>& entries,
                              const QString& mask) {
    WriteToLog(QStringLiteral("frmBurnPlaylist.FormShow"), QStringLiteral("Enter"));
    drives_.clear();
    // Each device name contributes field 2 of its comma-separated text, whose first character is
    // the drive letter used for matching.
    for (int i = 0; i < burner_.GetDeviceCount(); ++i)
        drives_.append(GetField(burner_.GetDeviceName(i), QStringLiteral(","), 2, false));
    // Defaults to the first drive; a later drive whose letter matches device overrides it, and
    // with no drives nothing is selected and the burner is left untouched.
    selected_ = drives_.isEmpty() ? -1 : 0;
    for (int i = 0; i < drives_.size(); ++i)
        if (drives_.at(i).at(0) == device) selected_ = i;
    letter_ = selected_ < 0 ? QChar() : drives_.at(selected_).at(0);
    if (selected_ >= 0) {
        burner_.SelectDeviceByLetter(letter_);
        burner_.UnlockDrive();
    }
    list_.BuildList(entries, mask);
    // A medium not yet ready is polled once a second by tmrCheckTimer, which fills the media
    // information once it is.
    if (burner_.TestUnitReady() == 1) {
        ShowMediaInfo();
    } else {
        ClearMediaInfo();
        tmrCheck.start(1000);
    }
    progress_ = {};
    ShowStatus();
    SetButtons();
}

QString BurnController::filesCaption() const {
    return QStringLiteral("%1 files (Size: %2 bytes) (Playing Time: %3)")
        .arg(list_.FileCount())
        .arg(FormatByteCount(list_.TotalSize()), SecondsToTimeText(list_.TotalSeconds()));
}

void BurnController::cbDrivesChange(int index) {
    if (index < 0 || index >= drives_.size()) return;
    selected_ = index;
    // Choosing the drive already selected only updates the index; the burner is not reselected and
    // the buttons stay as they are.
    if (drives_.at(index).at(0) == letter_) return;
    letter_ = drives_.at(index).at(0);
    burner_.SelectDeviceByLetter(letter_);
    if (burner_.TestUnitReady() == 1)
        ShowMediaInfo();
    else
        ClearMediaInfo();
    SetButtons();
}

void BurnController::SetButtons() {
    // Every control stays disabled while the burner is in any status other than Idle.
    const bool idle = burner_.GetComponentStatus() == platform::Burner::Idle;
    buttons_ = {};
    if (idle) {
        buttons_.List = buttons_.Drives = buttons_.Options = buttons_.Rebuild = buttons_.Exit =
            true;
        const bool ready = selected_ >= 0 && burner_.TestUnitReady() == 1;
        const bool burner = ready && burner_.DeviceIsBurner();
        // Load is offered for a selected drive with no ready medium, Eject for a ready one; Erase
        // and Burn also need a burning device and a medium that reports erasable or writable.
        buttons_.Load = selected_ >= 0 && !ready;
        buttons_.Eject = ready;
        buttons_.Erase = burner && burner_.Erasable();
        buttons_.Burn = burner && burner_.Writable();
    }
    emit buttonsChanged();
}

void BurnController::addMessage(const QString& text) {
    const QString line = TimeStamp() + QStringLiteral(": ") + text;
    messages_.append(line);
    WriteToLog(QStringLiteral("frmBurnPlaylist.Message"), text);
    emit messageAdded(line);
}

void BurnController::ShowMediaInfo() {
    const int type = burner_.DiscIs();
    const QString volume = burner_.GetVolumeID();
    media_.Type = DiscTypeName(type);
    if (!volume.isEmpty()) media_.Type += QStringLiteral(" (") + volume + u')';
    media_.Erasable = TruthText(burner_.Erasable());
    media_.Writable = TruthText(burner_.Writable());
    media_.Sessions = QString::number(burner_.SessionsOnDisc());
    media_.TotalBytes = BlockBytesText(burner_.GetTotalBlocksOnDisc()) + QStringLiteral(" bytes");
    media_.FreeBytes = BlockBytesText(burner_.GetFreeBlocksOnDisc()) + QStringLiteral(" bytes");
    media_.WriteSpeed = WriteSpeedText(burner_.GetWriteSpeed(), type);
    emit mediaInfoChanged();
}

void BurnController::ClearMediaInfo() {
    media_ = {};
    media_.Type = DiscTypeName(burner_.DiscIs());
    emit mediaInfoChanged();
}

void BurnController::ShowStatus() {
    progress_.Status = StatusTexts().value(burner_.GetComponentStatus());
    emit progressChanged();
}

void BurnController::btnBurnClick() {
    burner_.ClearAll();
    // An empty destination means the disc's root, written as a backslash.
    QString folder = DestinationFolder.isEmpty() ? QStringLiteral("\\") : DestinationFolder;
    // A subfolder is created under the root; the message appears only when CreateDir reports
    // success.
    if (folder != QStringLiteral("\\") && burner_.CreateDir(QStringLiteral("\\"), folder))
        addMessage(QStringLiteral("Destination Folder: \"%1\"").arg(folder));
    QStringList names;
    for (const ExportRow& row : list_.rows()) {
        const QString extension = FileExtension(row.Filename);
        // Names are built for every row, rows with a missing file included, so names stays
        // index-aligned with the rows and the numbering sees them all.
        names.append(DiscFileName(row.TargetName, extension));
    }
    names = UniqueFileNames(names);
    for (int i = 0; i < list_.rows().size(); ++i) {
        const QString& source = list_.rows().at(i).Filename;
        if (!QFileInfo(source).isFile()) continue;
        // A numbered duplicate may pass the limit by its number: cut its stem again.
        const QString extension = FileExtension(names.at(i));
        const QString name = DiscFileName(names.at(i).chopped(extension.size()), extension);
        // A file the burner refuses is reported and skipped; the burn goes on with the rest.
        if (!burner_.InsertFileWithName(folder, source, name))
            addMessage(QStringLiteral("\"%1\" filename too long").arg(name));
    }
    // Each session already on the disc is imported, with Prepare run before the first import and
    // again after each one; with no sessions the loop is skipped.
    burner_.Prepare();
    for (int n = 1; n <= burner_.SessionsOnDisc(); ++n) {
        addMessage(QStringLiteral("Imported session #%1").arg(burner_.ImportSession(n)));
        burner_.Prepare();
    }
    burner_.SetDeviceSpeed(0, 0);
    burner_.SetFinalizeDisc(Finalize);
    burner_.SetTestWrite(TestWrite);
    burner_.SetVolumeID(VolumeName);
    // Maximum stays 0 until Burn succeeds, when it becomes the image size, the same block unit
    // that UpdateProgress puts in Value.
    progress_.Value = 0;
    progress_.Maximum = 0;
    progress_.AbortVisible = true;
    emit progressChanged();
    if (burner_.Burn()) {
        tmrWrite.start();
        addMessage(TestWrite ? QStringLiteral("Writing Disc (Testing)")
                             : QStringLiteral("Writing disc"));
        addMessage(Finalize ? QStringLiteral("Disc will be finalized (No more writing possible)")
                            : QStringLiteral("More sessions can be added to the disc"));
        progress_.Maximum = burner_.GetImageSize();
        emit progressChanged();
    } else {
        addMessage(QStringLiteral("Write failed. Error: ") + burner_.GetErrorString());
        progress_.AbortVisible = false;
        emit progressChanged();
    }
    SetButtons();
    // SetButtons runs again 2 seconds later, when the burner's status may have moved on from what
    // the first call saw.
    QTimer::singleShot(kAfterBurnMs, this, &BurnController::SetButtons);
}

void BurnController::UpdateProgress() {
    const int status = burner_.GetComponentStatus();
    // Byte counts and speed change only while writing or closing a track; the status text is
    // refreshed in every state.
    if (status == platform::Burner::Writing || status == platform::Burner::ClosingTrack) {
        const qint64 blocks = burner_.GetBlocksWritten();
        progress_.TotalBytes = BlockBytesText(burner_.GetImageSize());
        // A zero or negative block count shows as a plain "0" instead of a formatted byte count.
        progress_.BytesDone = blocks > 0 ? BlockBytesText(blocks) : QStringLiteral("0");
        progress_.Value = blocks;
        progress_.WriteSpeed = QString::number(burner_.BMWriteSpeed());
    }
    ShowStatus();
}

void BurnController::tmrWriteTimer() { UpdateProgress(); }

void BurnController::WriteDone(const QString&, bool failed) {
    if (failed)
        addMessage(QStringLiteral("Write done with error (%1)").arg(burner_.GetErrorString()));
    else
        addMessage(QStringLiteral("Write done"));
    // The final block count is set before the last UpdateProgress, so Value and BytesDone are
    // filled even when the status is no longer Writing.
    const qint64 blocks = burner_.GetBlocksWritten();
    progress_.Value = blocks;
    progress_.BytesDone = BlockBytesText(blocks);
    progress_.AbortVisible = false;
    UpdateProgress();
    tmrWrite.stop();
    // The medium is read again, since its free space and sessions change after a write.
    ShowMediaInfo();
    SetButtons();
}

void BurnController::btnAbortClick() {
    // The abort control is hidden before AbortOperation, so it cannot be pressed twice while
    // aborting.
    progress_.AbortVisible = false;
    emit progressChanged();
    addMessage(QStringLiteral("Aborting..."));
    burner_.AbortOperation();
    SetButtons();
}

void BurnController::btnEraseClick() {
    // Buttons are set before the erase starts and again after it, once the burner reports its new
    // status.
    SetButtons();
    addMessage(QStringLiteral("Erasing Disc - wait please"));
    burner_.EraseDisc(1);
    ShowStatus();
    SetButtons();
}

void BurnController::EraseDone(const QString&, bool failed) {
    addMessage(failed ? QStringLiteral("Erase done with error") : QStringLiteral("Erase finished"));
    // After an erase the medium is polled every 200 ms until ready, when tmrCheckTimer shows it
    // again.
    tmrCheck.start(200);
}

void BurnController::btnEjectClick() {
    burner_.FlushCache();
    // The cache is flushed before the tray opens; afterwards the media information keeps only the
    // disc type the burner reports.
    burner_.EjectMedium(1);
    addMessage(QStringLiteral("Ejecting disc"));
    ClearMediaInfo();
    SetButtons();
}

void BurnController::btnLoadClick() {
    // Nothing happens if the burner cannot load the medium; otherwise the drive is polled until it
    // is ready.
    if (!burner_.LoadMedium(0)) return;
    addMessage(QStringLiteral("Loading disc"));
    tmrCheck.start(200);
}

void BurnController::tmrCheckTimer() {
    // Returns while the medium is not ready, so the timer keeps firing; the first ready check
    // stops it and refreshes status, media and buttons.
    if (burner_.TestUnitReady() != 1) return;
    tmrCheck.stop();
    addMessage(QStringLiteral("Disc ready"));
    ShowStatus();
    ShowMediaInfo();
    SetButtons();
}
