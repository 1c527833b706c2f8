#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_disc;
struct burn_write_opts;
}  // namespace burn
struct isoburn_imgen_opts;
struct Iso_Image;

namespace platform {

// The disc burner: drives, media, the ISO 9660 image and its writing, over libburn, libisofs
// and libisoburn. The calls and their results are those the burn window relies on.
//
// Mandatory calls: InitializeASPI() once before anything else (false: no drive access; every
// other call then answers "nothing there"). A drive is used after SelectDeviceByLetter(). An
// image is made by ClearAll(), CreateDir()/InsertFileWithName(), Prepare(), optionally
// ImportSession() and Prepare() again, the Set...() calls and Burn().
//
// Threads: every call, and both done signals, belong to the thread that made the burner (the
// user-interface thread). Burn() and EraseDisc() return at once; libburn writes or erases on
// threads of its own, and libisofs makes the image's bytes on another while they are written.
// The burner learns of their end by polling the drive every 50 ms on its own thread, then
// finishes the session (its table of contents on an image file) and sends writeDone() or
// eraseDone(). No lock is needed: libburn's state is only read through its calls.
//
// Ownership: the burner owns the acquired drive, the image being built and the write job
// until the write ends; the source files are read while the image is written, so they must
// stay in place until writeDone(). Drives are named "n,X: address vendor product", X being a
// drive letter given in the order the drives were found, from "D".
//
// Besides the optical drives libburn finds, the burner offers the image files it is given as
// pseudo-drives (libburn's "stdio:" drives): a writable, appendable medium of the size of the
// free space of its file system. Such media, like DVD+RW and DVD-RAM, are written at random:
// libisoburn keeps their sessions in a table of contents of its own, so they stay appendable
// whether finalizing was asked or not. Image files are written without fsync, as any file.
//
// The image holds ISO 9660 level 3 names with Rock Ridge (POSIX names and attributes), Joliet
// (names up to 103 characters in UTF-16) and ISO 9660:1999 trees; names are UTF-8.
class Burner : public QObject {
    Q_OBJECT

public:
    // Component status codes.
    enum Status {
        Idle,
        Writing,
        Erasing,
        BackgroundFormat,
        ClosingTrack,
        ClosingDisk,
        Preparing,
        Aborting,
        ImportingSession,
        BurnError,
        Verifying,
        GenSmRef
    };
    // Disc type codes.
    enum DiscType {
        Unknown,
        CdRom,
        CdR,
        CdRw,
        DvdRom,
        DvdR,
        DvdRam,
        DvdRw,
        DvdRwRo,
        DvdRwSr,
        DvdPlusRw,
        DvdPlusR,
        DvdPlusRDl,
        DdCdRom,
        DdCdR,
        DdCdRw
    };

    explicit Burner(QStringList imageFiles = {}, QObject* parent = nullptr);
    ~Burner() override;

    bool InitializeASPI();

    int GetDeviceCount() const { return int(addresses_.size()); }
    QString GetDeviceName(int index) const;
    bool SelectDeviceByLetter(QChar letter);
    void UnlockDrive() {}  // libburn locks no tray while it holds a drive without writing

    int TestUnitReady();
    int DiscIs();
    QString GetVolumeID();
    bool Erasable();
    bool Writable();
    bool DeviceIsBurner();
    int SessionsOnDisc();
    qint64 GetTotalBlocksOnDisc();
    qint64 GetFreeBlocksOnDisc();
    int GetWriteSpeed();  // KB/s
    int GetComponentStatus();

    void ClearAll();
    bool CreateDir(const QString& parent, const QString& name);
    // False when the name is not accepted in that folder, or the source cannot be read.
    bool InsertFileWithName(const QString& folder, const QString& source, const QString& name);
    // Loads the tree of the medium's sessions and carries the files inserted so far into it;
    // the newest session holds all earlier ones, so a later call adds nothing. Answers n, or
    // 0 when the medium could not be read.
    int ImportSession(int n);
    bool Prepare();
    void SetDeviceSpeed(int read, int write);
    void SetFinalizeDisc(bool finalize) { finalize_ = finalize; }
    void SetTestWrite(bool test) { testWrite_ = test; }
    void SetVolumeID(const QString& name) { volumeId_ = name; }
    bool Burn();
    qint64 GetImageSize() const { return imageBlocks_; }
    qint64 GetBlocksWritten();
    int BMWriteSpeed() const { return writeSpeed_; }
    QString GetErrorString();
    void AbortOperation();
    bool EraseDisc(int fast);
    void FlushCache() {}  // libburn syncs the medium when a write ends
    bool EjectMedium(int eject);
    bool LoadMedium(int load);

signals:
    void writeDone(const QString& device, bool failed);
    void eraseDone(const QString& device, bool failed);

private:
    struct Planned {
        QString folder;
        QString source;  // empty for a folder
        QString name;
    };

    void releaseDrive(bool eject);
    bool acquire(const QString& address, bool load);
    // isoburn_drive_aquire() on driveInfo_.
    int aquire(QByteArray& address, int flags);
    void pollDrive();
    void finishWrite();
    // Reads the medium's state again after it changed.
    void reassess();
    void collectMessages();
    void fail(const QString& text);
    bool addPlanned(Iso_Image* image, const Planned& item);
    void freeWriteJob();

    QStringList imageFiles_;
    QStringList addresses_;
    QStringList names_;
    bool initialized_ = false;
    burn::burn_drive_info* driveInfo_ = nullptr;
    burn::burn_drive* drive_ = nullptr;
    int current_ = -1;

    Iso_Image* image_ = nullptr;
    QList<Planned> planned_;
    QString volumeId_;
    bool finalize_ = true;
    bool testWrite_ = false;

    burn::burn_disc* disc_ = nullptr;
    burn::burn_write_opts* writeOptions_ = nullptr;
    isoburn_imgen_opts* imageOptions_ = nullptr;
    enum class Job { None, Write, Erase } job_ = Job::None;
    bool aborting_ = false;
    bool jobFailed_ = false;
    qint64 imageBlocks_ = 0;
    qint64 lastBlocks_ = 0;
    int writeSpeed_ = 0;
    QElapsedTimer speedClock_;
    QString lastError_;
    QTimer poll_;
};

}  // namespace platform
