#pragma once

#include <functional>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class PlayerController;
class PlaylistModel;
class PlayerToolbars;

// The player on the session bus for the desktop's media controls, media-key daemons and
// command-line clients: the service "org.mpris.MediaPlayer2.QORaudioPlayer" at
// "/org/mpris/MediaPlayer2" with the interfaces "org.mpris.MediaPlayer2" and
// "org.mpris.MediaPlayer2.Player". Every command clicks the toolbar button a user would
// click, so it does what the button does and nothing when the button is disabled.
//
// Main thread only. The player, the playlist and the toolbars belong to the window and
// outlive this object. stateChanged() is called whenever the player's display changed; it
// sends PropertiesChanged for what differs from what was last sent.
class MprisService : public QObject {
    Q_OBJECT

public:
    static constexpr char kService[] = "org.mpris.MediaPlayer2.QORaudioPlayer";
    static constexpr char kPath[] = "/org/mpris/MediaPlayer2";

    MprisService(PlayerController& player, PlaylistModel& playlist, PlayerToolbars& bars,
                 QObject* parent = nullptr);
    ~MprisService() override;

    // Offers the service on the bus; false (and nothing offered) when the bus is not there or
    // the name is taken.
    bool publish(QDBusConnection bus = QDBusConnection::sessionBus());
    void stateChanged();

    // The window's ways to come forward and to close.
    std::function<void()> raise;
    std::function<void()> quit;

    // What the interfaces read and do.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double volume() const;
    void setVolume(double volume);
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong offset);
    void setPosition(const QDBusObjectPath& trackId, qlonglong position);

signals:
    void seeked(qlonglong position);

private:
    QVariantMap playerProperties() const;
    void moveTo(double seconds);
    double lengthSeconds() const;

    PlayerController& player_;
    PlaylistModel& playlist_;
    PlayerToolbars& bars_;
    QDBusConnection bus_{QString()};
    bool published_ = false;
    QVariantMap sent_;
};

// "org.mpris.MediaPlayer2": the application itself.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService* service);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    MprisService* service_;
};

// "org.mpris.MediaPlayer2.Player": what plays and the commands.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(MprisService* service);

    QString playbackStatus() const { return service_->playbackStatus(); }
    double rate() const { return 1.0; }
    void setRate(double) {}  // one speed only
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return service_->volume(); }
    void setVolume(double volume) { service_->setVolume(volume); }
    qlonglong position() const { return service_->position(); }
    bool canGoNext() const { return service_->canGoNext(); }
    bool canGoPrevious() const { return service_->canGoPrevious(); }
    bool canPlay() const { return service_->canPlay(); }
    bool canPause() const { return service_->canPause(); }
    bool canSeek() const { return service_->canSeek(); }
    bool canControl() const { return true; }

public slots:
    void Next() { service_->next(); }
    void Previous() { service_->previous(); }
    void Pause() { service_->pause(); }
    void PlayPause() { service_->playPause(); }
    void Stop() { service_->stop(); }
    void Play() { service_->play(); }
    void Seek(qlonglong Offset) { service_->seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        service_->setPosition(TrackId, Position);
    }
    void OpenUri(const QString&) {}  // no URI scheme is supported

signals:
    void Seeked(qlonglong Position);

private:
    MprisService* service_;
};
