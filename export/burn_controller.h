#pragma once

#include "export/file_list.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace platform {
class Burner;
}

// "Write speed:" of the media information: KB/s as a multiple of the disc's 1x speed.
QString WriteSpeedText(int kilobytesPerSecond, int discType);
// Blocks of 2048 bytes as the media information and the progress show them.
QString BlockBytesText(qint64 blocks);

// The media information items, in order.
struct MediaInfo {
    QString Type;
    QString Erasable;
    QString Writable;
    QString Sessions;
    QString TotalBytes;
    QString FreeBytes;
    QString WriteSpeed;
};

// The progress items.
struct BurnProgress {
    QString Status;
    qint64 Maximum = 0;
    qint64 Value = 0;
    QString TotalBytes;
    QString BytesDone;
    QString WriteSpeed;
    bool AbortVisible = false;
};

// Which controls the user may use.
struct BurnButtons {
    bool List = false;
    bool Drives = false;
    bool Load = false;
    bool Eject = false;
    bool Erase = false;
    bool Options = false;
    bool Rebuild = false;
    bool Burn = false;
    bool Exit = false;
};

// The burn window's routines, without the window: the drive choice, the medium, the image of
// the file list, writing, erasing and the tray, with the messages, progress and buttons the
// window shows. The burner belongs to the burner's data module and outlives this.
class BurnController : public QObject {
    Q_OBJECT

public:
    BurnController(platform::Burner& burner, ExportFileList& list, QObject* parent = nullptr);

    // Fills the drive list, choosing the drive whose letter is device (else the first), the
    // medium, the list of files with mask and the rest of the window's first state.
    void FormShow(QChar device, const QList<ExportEntry>& entries, const QString& mask);

    QStringList drives() const { return drives_; }
    int selectedDrive() const { return selected_; }
    QChar driveLetter() const { return letter_; }
    const QStringList& messages() const { return messages_; }
    const MediaInfo& mediaInfo() const { return media_; }
    const BurnProgress& progress() const { return progress_; }
    const BurnButtons& buttons() const { return buttons_; }
    QString filesCaption() const;

    // The options the window lets the user set before burning.
    QString DestinationFolder = QStringLiteral("\\");
    QString VolumeName = QStringLiteral("QORplaylist");
    bool Finalize = true;
    bool TestWrite = false;

    void cbDrivesChange(int index);
    void btnBurnClick();
    void btnAbortClick();
    void btnEraseClick();
    void btnEjectClick();
    void btnLoadClick();
    void SetButtons();

    QTimer tmrWrite;
    QTimer tmrCheck;

signals:
    void messageAdded(const QString& line);
    void mediaInfoChanged();
    void progressChanged();
    void buttonsChanged();

private:
    void addMessage(const QString& text);
    void ShowMediaInfo();
    void ClearMediaInfo();
    void UpdateProgress();
    void ShowStatus();
    void tmrWriteTimer();
    void tmrCheckTimer();
    void WriteDone(const QString& device, bool failed);
    void EraseDone(const QString& device, bool failed);

    platform::Burner& burner_;
    ExportFileList& list_;
    QStringList drives_;
    int selected_ = -1;
    QChar letter_;
    QStringList messages_;
    MediaInfo media_;
    BurnProgress progress_;
    BurnButtons buttons_;
};
