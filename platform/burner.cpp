/*
 * Drives optical drives and image-file pseudo-drives through libburn, libisofs and libisoburn.
 * InitializeASPI scans the drives into parallel address and name lists, SelectDeviceByLetter
 * acquires one of them, and the query methods read the medium through the acquired drive.
 * CreateDir and InsertFileWithName apply each entry to a libisofs image at once and also record it
 * in planned_, so ImportSession can replay them onto a tree read from the medium. Burn and
 * EraseDisc start asynchronous jobs. A QTimer then polls the drive until it is idle, finishes the
 * job, re-examines the drive and emits writeDone or eraseDone.
 */
#include "platform/burner.h"

// libisoburn's header needs the other two before it.
// clang-format off
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <libisoburn/libisoburn.h>
// clang-format on

#include <unistd.h>

#include <QFileInfo>

namespace platform {

using namespace burn;

namespace {

// libburn declares its types in the namespace burn when compiled as C++, libisoburn the same
// C types outside it: one and the same object under two names.
::burn_drive* Iso(burn::burn_drive* drive) { return reinterpret_cast<::burn_drive*>(drive); }
::burn_write_opts* Iso(burn::burn_write_opts* options) {
    return reinterpret_cast<::burn_write_opts*>(options);
}
::burn_disc* Iso(burn::burn_disc* disc) { return reinterpret_cast<::burn_disc*>(disc); }

// Bytes per data block. Free space in bytes is divided by it, and progress sectors are multiplied
// by it for the speed.
constexpr qint64 kBlock = 2048;
// Interval of poll_, which watches for the drive going idle after a write or erase.
constexpr int kPollMs = 50;
// Letter of drive index 0: index 2 gets 'F', and SelectDeviceByLetter subtracts it back.
constexpr char kFirstLetter = 'D';

// Every name and path handed to the libraries goes as UTF-8, matching the charsets set in
// InitializeASPI and Burn.
QByteArray Local(const QString& text) { return text.toUtf8(); }

// libburn's media profiles as disc type codes.
int DiscTypeOfProfile(int profile) {
    // Both 0x11 and 0x15 give DvdR, and any profile missing from this list gives Unknown.
    switch (profile) {
        case 0x08: return Burner::CdRom;
        case 0x09: return Burner::CdR;
        case 0x0a: return Burner::CdRw;
        case 0x10: return Burner::DvdRom;
        case 0x11:
        case 0x15: return Burner::DvdR;
        case 0x12: return Burner::DvdRam;
        case 0x13: return Burner::DvdRwRo;
        case 0x14: return Burner::DvdRwSr;
        case 0x1a: return Burner::DvdPlusRw;
        case 0x1b: return Burner::DvdPlusR;
        case 0x2b: return Burner::DvdPlusRDl;
        default: return Burner::Unknown;
    }
}

// Resolves a folder written with either kind of slash to a directory node. Empty, "\" and "/" mean
// the root, and "a\b" is looked up as "/a/b". The result is null when the path is missing or names
// a file, which makes addPlanned refuse the entry.
IsoDir* FolderNode(IsoImage* image, const QString& folder) {
    IsoDir* root = iso_image_get_root(image);
    if (folder.isEmpty() || folder == QStringLiteral("\\") || folder == QStringLiteral("/"))
        return root;
    IsoNode* node = nullptr;
    QString path = folder;
    path.replace(u'\\', u'/');
    if (!path.startsWith(u'/')) path.prepend(u'/');
    if (iso_tree_path_to_node(image, Local(path).constData(), &node) != 1 ||
        iso_node_get_type(node) != LIBISO_DIR)
        return nullptr;
    return reinterpret_cast<IsoDir*>(node);
}

// A name too long for Rock Ridge is refused rather than cut and marked with a checksum.
void RefuseLongNames(IsoImage* image) { iso_image_set_truncate_mode(image, 0, 255); }

}  // namespace

Burner::Burner(QStringList imageFiles, QObject* parent)
    : QObject(parent), imageFiles_(std::move(imageFiles)) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &Burner::pollDrive);
}

// Library objects exist only if initialization succeeded. A running job is cancelled, and the
// destructor blocks, checking every 100 ms, until the drive is idle, so nothing is freed under
// libburn's own threads.
Burner::~Burner() {
    if (!initialized_) return;
    if (job_ != Job::None && drive_) {
        burn_drive_cancel(drive_);
        while (burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE) usleep(100000);
    }
    // The write job goes first, then the image, then the drive, and isoburn_finish comes last,
    // after every library object is gone.
    freeWriteJob();
    if (image_) iso_image_unref(image_);
    releaseDrive(false);
    isoburn_finish();
}

// Repeat calls return true once initialization has succeeded. On failure lastError_ holds the
// library's message and initialized_ stays false, so SelectDeviceByLetter refuses every letter.
bool Burner::InitializeASPI() {
    if (initialized_) return true;
    char message[1024] = {};
    if (isoburn_initialize(message, 0) <= 0) {
        lastError_ = QString::fromLocal8Bit(message);
        return false;
    }
    initialized_ = true;
    // Names are UTF-8 on both sides; messages are kept for GetErrorString, none printed.
    iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
    // Messages of severity SORRY and above are queued for collectMessages, and none are printed.
    burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                             const_cast<char*>("libburn: "));
    // The loop below retries the scan every 100 ms while it answers 0.
    burn::burn_drive_info* found = nullptr;
    unsigned int count = 0;
    while (burn_drive_scan(&found, &count) == 0) usleep(100000);
    for (unsigned int i = 0; i < count; ++i) {
        char address[BURN_DRIVE_ADR_LEN] = {};
        // A drive whose address cannot be read is skipped from both lists, so addresses_ and
        // names_ stay index-aligned.
        if (burn_drive_get_adr(&found[i], address) <= 0) continue;
        addresses_.append(QString::fromLocal8Bit(address));
        names_.append(QStringLiteral("%1 %2").arg(QString::fromLatin1(found[i].vendor).trimmed(),
                                                  QString::fromLatin1(found[i].product).trimmed()));
    }
    if (found) burn_drive_info_free(found);
    // Image files follow the optical drives: with two drives and one file, the file gets index 2
    // and letter F.
    for (const QString& file : imageFiles_) {
        addresses_.append(QStringLiteral("stdio:") + file);
        names_.append(QStringLiteral("image file"));
    }
    return true;
}

// Index 0 gives "0,D: " followed by the address, vendor and product. An index outside the lists
// gives an empty string.
QString Burner::GetDeviceName(int index) const {
    if (index < 0 || index >= addresses_.size()) return {};
    const QChar letter(char16_t(kFirstLetter + index));
    return QStringLiteral("%1,%2: %3 %4")
        .arg(index)
        .arg(letter)
        .arg(addresses_.at(index), names_.at(index));
}

bool Burner::SelectDeviceByLetter(QChar letter) {
    // 'f' or 'F' gives index 2. Letters before 'D' give a negative index and are refused, as is
    // any switch while a job runs.
    const int index = letter.toUpper().unicode() - kFirstLetter;
    if (!initialized_ || index < 0 || index >= addresses_.size() || job_ != Job::None) return false;
    if (index == current_ && drive_) return true;
    // The old drive is released without ejecting. If acquiring fails, current_ still names the new
    // index with drive_ null, so LoadMedium can retry it.
    releaseDrive(false);
    current_ = index;
    return acquire(addresses_.at(index), true);
}

// libisoburn fills a list of its own declaration of burn_drive_info, which is stored back under
// libburn's declaration in driveInfo_.
int Burner::aquire(QByteArray& address, int flags) {
    auto* info = reinterpret_cast<::burn_drive_info*>(driveInfo_);
    const int result = isoburn_drive_aquire(&info, address.data(), flags);
    driveInfo_ = reinterpret_cast<burn::burn_drive_info*>(info);
    return result;
}

bool Burner::acquire(const QString& address, bool load) {
    QByteArray text = Local(address);
    // bit0: load the tray; bit5, bit6: no ACLs or extended attributes from the source files.
    const int flags = (load ? 1 : 0) | 32 | 64;
    // On failure the library's messages go to lastError_ and driveInfo_ is cleared. On success
    // drive_ is the first entry of the returned list.
    if (aquire(text, flags) <= 0) {
        collectMessages();
        driveInfo_ = nullptr;
        return false;
    }
    drive_ = driveInfo_[0].drive;
    return true;
}

// The info list is freed after the release and both pointers are cleared, so every query sees no
// drive until the next acquire.
void Burner::releaseDrive(bool eject) {
    if (!drive_) return;
    isoburn_drive_release(Iso(drive_), eject ? 1 : 0);
    burn_drive_info_free(driveInfo_);
    drive_ = nullptr;
    driveInfo_ = nullptr;
}

// Only a blank, appendable or full medium counts as ready; any other disc state gives 0.
int Burner::TestUnitReady() {
    if (!drive_) return 0;
    const burn_disc_status status = isoburn_disc_get_status(Iso(drive_));
    return status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE || status == BURN_DISC_FULL
               ? 1
               : 0;
}

int Burner::DiscIs() {
    int profile = 0;
    char name[80] = {};
    // No drive or no readable profile gives Unknown.
    if (!drive_ || burn_disc_get_profile(drive_, &profile, name) <= 0) return Unknown;
    return DiscTypeOfProfile(profile);
}

// A blank medium has no volume. Otherwise the start of the last session (msc1) is found and the
// ISO head there is read. Any failure gives an empty string, and padding blanks are trimmed.
QString Burner::GetVolumeID() {
    if (!drive_ || isoburn_disc_get_status(Iso(drive_)) == BURN_DISC_BLANK) return {};
    char volumeId[64] = {};
    int lba = 0;
    int blocks = 0;
    if (isoburn_disc_get_msc1(Iso(drive_), &lba) <= 0) return {};
    // Info mode 1: the volume id.
    if (isoburn_read_iso_head(Iso(drive_), lba, &blocks, volumeId, 1) <= 0) return {};
    return QString::fromUtf8(volumeId).trimmed();
}

bool Burner::Erasable() { return drive_ && isoburn_disc_erasable(Iso(drive_)) > 0; }

// Only blank or appendable media take a new session; a full medium does not.
bool Burner::Writable() {
    if (!drive_) return false;
    const burn_disc_status status = isoburn_disc_get_status(Iso(drive_));
    return status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE;
}

// Role 1 is a real optical drive, and any other role is taken as an image file. A real drive
// counts as a burner if its scan info shows CD-R, CD-RW, DVD-R or DVD-RAM writing.
bool Burner::DeviceIsBurner() {
    if (!drive_) return false;
    if (burn_drive_get_drive_role(drive_) != 1) return true;  // an image file
    const burn::burn_drive_info& info = driveInfo_[0];
    return info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram;
}

// A blank medium or a missing table of contents gives 0. The count comes from libisoburn's table,
// which for randomly written media is its emulated one, and that table is freed at once.
int Burner::SessionsOnDisc() {
    if (!drive_ || isoburn_disc_get_status(Iso(drive_)) == BURN_DISC_BLANK) return 0;
    isoburn_toc_disc* toc = isoburn_toc_drive_get_disc(Iso(drive_));
    if (!toc) return 0;
    int sessions = 0;
    isoburn_toc_disc_get_sessions(toc, &sessions);
    isoburn_toc_disc_free(toc);
    return sessions;
}

// Next writable address plus free blocks: an appendable medium written up to block 1000 with 3000
// blocks free gives 4000. Any other status, or a failed lookup, counts the used part as 0.
qint64 Burner::GetTotalBlocksOnDisc() {
    if (!drive_) return 0;
    int lba = 0;
    int nwa = 0;
    if (isoburn_disc_get_status(Iso(drive_)) != BURN_DISC_APPENDABLE ||
        isoburn_disc_track_lba_nwa(Iso(drive_), nullptr, 0, &lba, &nwa) <= 0)
        nwa = 0;
    return nwa + GetFreeBlocksOnDisc();
}

qint64 Burner::GetFreeBlocksOnDisc() {
    if (!drive_ || !Writable()) return 0;
    // Available bytes are turned into 2048-byte blocks, rounding down.
    return qint64(isoburn_disc_available_space(Iso(drive_), nullptr)) / kBlock;
}

int Burner::GetWriteSpeed() { return drive_ ? burn_drive_get_write_speed(drive_) : 0; }

// A pending abort outranks the drive state while a job is open. An idle drive with a job still
// open means pollDrive has not yet run, and it is reported as Preparing. Any state not listed maps
// to Writing.
int Burner::GetComponentStatus() {
    if (!drive_) return Idle;
    if (aborting_ && job_ != Job::None) return Aborting;
    switch (burn_drive_get_status(drive_, nullptr)) {
        case BURN_DRIVE_IDLE: return job_ == Job::None ? Idle : Preparing;
        case BURN_DRIVE_SPAWNING:
        case BURN_DRIVE_GRABBING: return Preparing;
        case BURN_DRIVE_ERASING: return Erasing;
        case BURN_DRIVE_FORMATTING: return BackgroundFormat;
        case BURN_DRIVE_CLOSING_TRACK: return ClosingTrack;
        case BURN_DRIVE_CLOSING_SESSION: return ClosingDisk;
        case BURN_DRIVE_READING:
        case BURN_DRIVE_READING_SYNC: return Verifying;
        default: return Writing;
    }
}

// Drops the image and the replay list together, then starts an empty image that refuses overlong
// names. CreateDir, InsertFileWithName and Prepare call it when no image exists yet.
void Burner::ClearAll() {
    if (image_) iso_image_unref(image_);
    image_ = nullptr;
    planned_.clear();
    iso_image_new("QOR", &image_);
    RefuseLongNames(image_);
}

// Applies one entry to the given image, both for the image being built and when replaying planned_
// onto an imported tree.
bool Burner::addPlanned(IsoImage* image, const Planned& item) {
    IsoDir* parent = FolderNode(image, item.folder);
    if (!parent) return false;
    const QByteArray name = Local(item.name);
    // An empty source means a folder. An existing folder of that name counts as success, so a
    // replay does not fail on folders the imported session already holds, but a file of that name
    // makes the call fail.
    if (item.source.isEmpty()) {
        IsoNode* existing = nullptr;
        if (iso_dir_get_node(parent, name.constData(), &existing) == 1)
            return iso_node_get_type(existing) == LIBISO_DIR;
        return iso_tree_add_new_dir(parent, name.constData(), nullptr) >= 0;
    }
    const QByteArray source = QFile::encodeName(item.source);
    // A file of the same name in an earlier session gives way to the new one.
    IsoNode* existing = nullptr;
    // A folder of the same name is never removed with its contents to make room for a file; the
    // insert fails instead.
    if (iso_dir_get_node(parent, name.constData(), &existing) == 1) {
        if (iso_node_get_type(existing) == LIBISO_DIR) return false;
        iso_node_remove(existing);
    }
    const int result =
        iso_tree_add_new_node(image, parent, name.constData(), source.constData(), nullptr);
    // Only libisofs errors set lastError_ here. A missing parent folder returns false without a
    // message.
    if (result < 0) lastError_ = QString::fromLocal8Bit(iso_error_to_msg(result));
    return result >= 0;
}

bool Burner::CreateDir(const QString& parent, const QString& name) {
    if (!image_) ClearAll();
    const Planned item{parent, {}, name};
    // The entry is recorded only after it applied, so planned_ holds only entries that can be
    // replayed.
    if (!addPlanned(image_, item)) return false;
    planned_.append(item);
    return true;
}

bool Burner::InsertFileWithName(const QString& folder, const QString& source, const QString& name) {
    if (!image_) ClearAll();
    // Readability is checked here, but the file is read only while Burn writes.
    if (!QFileInfo(source).isReadable()) return false;
    const Planned item{folder, source, name};
    if (!addPlanned(image_, item)) return false;
    planned_.append(item);
    return true;
}

int Burner::ImportSession(int n) {
    if (!drive_ || n < 1) return 0;
    // With three sessions, n = 1 or 2 returns at once without reading, and n = 3 loads the
    // medium's newest tree.
    if (n < SessionsOnDisc()) return n;  // the newest session's tree holds this one
    isoburn_read_opts* options = nullptr;
    isoburn_ropt_new(&options, 0);
    // Read Rock Ridge and Joliet, keep no ACLs or extended attributes.
    isoburn_ropt_set_extensions(options, isoburn_ropt_noacl | isoburn_ropt_noea);
    isoburn_ropt_set_input_charset(options, const_cast<char*>("UTF-8"));
    IsoImage* loaded = nullptr;
    const int result = isoburn_read_image(Iso(drive_), options, &loaded);
    isoburn_ropt_destroy(&options, 0);
    if (result <= 0) {
        collectMessages();
        return 0;
    }
    RefuseLongNames(loaded);
    // Every entry inserted so far is replayed onto the loaded tree; results are ignored. The
    // loaded image, with the reference isoburn_read_image gave, then replaces the built one.
    for (const Planned& item : planned_) addPlanned(loaded, item);
    iso_image_unref(image_);
    image_ = loaded;
    return n;
}

bool Burner::Prepare() {
    if (!drive_) return false;
    // A burn with nothing inserted still attaches an empty image.
    if (!image_) ClearAll();
    // The drive takes a reference of its own and gives up the one of an image attached before.
    iso_image_ref(image_);
    if (isoburn_attach_image(Iso(drive_), image_) > 0) return true;
    // Attaching failed, so the extra reference is taken back and image_ keeps its former count.
    iso_image_unref(image_);
    return false;
}

void Burner::SetDeviceSpeed(int read, int write) {
    if (drive_) burn_drive_set_speed(drive_, read, write);
}

bool Burner::Burn() {
    lastError_.clear();
    // Messages left from earlier calls are drained and discarded, so a failure below reports this
    // burn's messages.
    collectMessages();
    lastError_.clear();
    if (!drive_ || job_ != Job::None || !Prepare()) {
        fail(QStringLiteral("No drive is ready for writing"));
        return false;
    }
    iso_image_set_volume_id(image_, Local(volumeId_).constData());
    isoburn_igopt_new(&imageOptions_, 0);
    // Level 3 lets files be stored in several extents, so sizes past the single-extent limit fit.
    isoburn_igopt_set_level(imageOptions_, 3);
    isoburn_igopt_set_extensions(
        imageOptions_, isoburn_igopt_rockridge | isoburn_igopt_joliet | isoburn_igopt_iso1999);
    isoburn_igopt_set_relaxed(imageOptions_, isoburn_igopt_joliet_long_names |
                                                 isoburn_igopt_joliet_longer_paths |
                                                 isoburn_igopt_joliet_utf16);
    isoburn_igopt_set_out_charset(imageOptions_, const_cast<char*>("UTF-8"));
    // An image file is written as any other file: the system writes it back in its own time.
    isoburn_igopt_set_stdio_endsync(imageOptions_, 0);
    ::burn_disc* disc = nullptr;
    const int prepared = isoburn_prepare_disc(Iso(drive_), &disc, imageOptions_);
    // disc_ is kept even when preparing fails, so freeWriteJob frees whatever was made.
    disc_ = reinterpret_cast<burn::burn_disc*>(disc);
    if (prepared <= 0) {
        fail(QStringLiteral("The image could not be made"));
        freeWriteJob();
        return false;
    }
    writeOptions_ = burn_write_opts_new(drive_);
    // Optimum power calibration is turned off.
    burn_write_opts_set_perform_opc(writeOptions_, 0);
    // Media written at random (an image file, DVD+RW) keep further sessions in an emulated
    // table of contents: they stay appendable whatever is asked.
    if (isoburn_needs_emulation(Iso(drive_)) <= 0)
        burn_write_opts_set_multi(writeOptions_, finalize_ ? 0 : 1);
    burn_write_opts_set_simulate(writeOptions_, testWrite_ ? 1 : 0);
    burn_write_opts_set_underrun_proof(writeOptions_, 1);
    // -1 asks for no fsync while writing, matching the end sync turned off above.
    burn_write_opts_set_stdio_fsync(writeOptions_, -1);
    char reasons[BURN_REASONS_LEN] = {};
    // When no write type fits the medium, libburn's reasons become the error unless a queued
    // message already is. Each failure from here on cancels the prepared write, so the drive can
    // be used again.
    if (burn_write_opts_auto_write_type(writeOptions_, disc_, reasons, 0) == BURN_WRITE_NONE) {
        fail(QString::fromLocal8Bit(reasons).trimmed());
        isoburn_cancel_prepared_write(Iso(drive_), nullptr, 0);
        freeWriteJob();
        return false;
    }
    int sessions = 0;
    int tracks = 0;
    burn_session** session = burn_disc_get_sessions(disc_, &sessions);
    burn_track** track = sessions > 0 ? burn_session_get_tracks(session[0], &tracks) : nullptr;
    // The size is that of the first track of the first session, or 0 if there is none.
    imageBlocks_ = tracks > 0 ? burn_track_get_sectors(track[0]) : 0;
    // 2,400,000 blocks needed against 2,295,104 free is refused before anything is written.
    if (imageBlocks_ > GetFreeBlocksOnDisc()) {
        fail(QStringLiteral("Image size %1 blocks exceeds free space on media %2 blocks")
                 .arg(imageBlocks_)
                 .arg(GetFreeBlocksOnDisc()));
        isoburn_cancel_prepared_write(Iso(drive_), nullptr, 0);
        freeWriteJob();
        return false;
    }
    // Job state is reset before the write starts, so pollDrive and GetBlocksWritten see the new
    // job from zero blocks.
    job_ = Job::Write;
    aborting_ = false;
    jobFailed_ = false;
    lastBlocks_ = 0;
    writeSpeed_ = 0;
    speedClock_.start();
    // The write runs on libburn's threads; poll_ waits for the drive to go idle.
    isoburn_disc_write(Iso(writeOptions_), Iso(disc_));
    poll_.start();
    return true;
}

// Outside a write it returns the last value, which finishWrite sets to the image size on success.
// During a write each call measures the change since the previous one: 512 more blocks in 100 ms
// give 512*2048/100 = 10485 KB/s. A call seeing no new blocks keeps the old speed but restarts the
// clock.
qint64 Burner::GetBlocksWritten() {
    if (!drive_ || job_ != Job::Write) return lastBlocks_;
    burn_progress progress{};
    if (burn_drive_get_status(drive_, &progress) != BURN_DRIVE_IDLE) {
        const qint64 blocks = progress.sector;
        const qint64 elapsed = speedClock_.restart();
        if (elapsed > 0 && blocks > lastBlocks_)
            writeSpeed_ = int((blocks - lastBlocks_) * kBlock / elapsed);  // bytes per ms = KB/s
        lastBlocks_ = blocks;
    }
    return lastBlocks_;
}

QString Burner::GetErrorString() {
    collectMessages();
    return lastError_;
}

// Only flags the abort and cancels. The job still ends through pollDrive, where finishWrite counts
// the abort as a failure.
void Burner::AbortOperation() {
    if (!drive_ || job_ == Job::None) return;
    aborting_ = true;
    burn_drive_cancel(drive_);
}

// Old messages are drained and the error cleared first, so only the erase's own messages can mark
// it failed.
bool Burner::EraseDisc(int fast) {
    if (!drive_ || job_ != Job::None || !Erasable()) return false;
    job_ = Job::Erase;
    jobFailed_ = false;
    collectMessages();
    lastError_.clear();
    isoburn_disc_erase(Iso(drive_), fast);
    poll_.start();
    return true;
}

bool Burner::EjectMedium(int eject) {
    if (!drive_ || job_ != Job::None) return false;
    // current_ is kept, so LoadMedium can acquire the same drive again.
    releaseDrive(eject != 0);
    return true;
}

bool Burner::LoadMedium(int) {
    // Holding a drive already counts as success. Without a selection, or while a job runs, the
    // answer is false. Otherwise the last selected drive is acquired again with its tray loaded.
    if (drive_ || current_ < 0 || job_ != Job::None) return drive_ != nullptr;
    return acquire(addresses_.at(current_), true);
}

void Burner::pollDrive() {
    // Each tick does nothing until the drive is idle. job_ is cleared before the signals, so a
    // slot may start a new job.
    if (!drive_ || burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE) return;
    poll_.stop();
    const Job job = std::exchange(job_, Job::None);
    const QString device = GetDeviceName(current_);
    if (job == Job::Write) {
        finishWrite();
        emit writeDone(device, jobFailed_);
    } else if (job == Job::Erase) {
        collectMessages();
        reassess();
        emit eraseDone(device, jobFailed_);
    }
}

// A write fails if a message marked it, if it was aborted, or if libisoburn says it did not write
// well.
void Burner::finishWrite() {
    jobFailed_ = jobFailed_ || aborting_ || isoburn_drive_wrote_well(Iso(drive_)) <= 0;
    if (!jobFailed_) lastBlocks_ = imageBlocks_;
    // The table of contents of an image file follows the session; a test write left nothing
    // to point it at.
    if (!jobFailed_ && !testWrite_) isoburn_activate_session(Iso(drive_));
    if (aborting_ && lastError_.isEmpty()) lastError_ = QStringLiteral("Aborted");
    aborting_ = false;
    collectMessages();
    freeWriteJob();
    // The drive is examined again, so status, free space and sessions reflect the new session.
    reassess();
}

// Re-examines the drive at current_ in place rather than releasing it, then takes drive_ from the
// refreshed info.
void Burner::reassess() {
    QByteArray address = Local(addresses_.at(current_));
    // bit8: look at the acquired drive again.
    aquire(address, 256 | 32 | 64);
    drive_ = driveInfo_[0].drive;
}

// Pops every queued message of severity SORRY or above, and the last one popped becomes
// lastError_. While a job runs, any message more severe than SORRY marks it failed.
void Burner::collectMessages() {
    int code = 0;
    int priority = 0;
    char text[BURN_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &priority, severity) > 0) {
        lastError_ = QString::fromLocal8Bit(text).trimmed();
        if (job_ != Job::None && QByteArray(severity) != "SORRY") jobFailed_ = true;
    }
}

// A library message queued earlier wins, and the given text is used only when none exists.
void Burner::fail(const QString& text) {
    collectMessages();
    if (lastError_.isEmpty()) lastError_ = text;
}

// Frees whichever of the three write-job objects exist and nulls them, so a repeat call, or a call
// after a partial Burn, frees nothing twice.
void Burner::freeWriteJob() {
    if (disc_) burn_disc_free(disc_);
    if (writeOptions_) burn_write_opts_free(writeOptions_);
    if (imageOptions_) isoburn_igopt_destroy(&imageOptions_, 0);
    disc_ = nullptr;
    writeOptions_ = nullptr;
    imageOptions_ = nullptr;
}

}  // namespace platform
