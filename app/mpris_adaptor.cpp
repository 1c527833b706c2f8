/*
 * Puts the player on the session D-Bus under the MPRIS interfaces. MprisService holds references
 * to the controller, the playlist and the toolbars. Its property getters derive from them, and its
 * commands click toolbar buttons so that they take the same path as a user's clicks. Nothing
 * reaches the bus until publish succeeds. After that, stateChanged compares a fresh property map
 * with the last one sent and signals only the differences. Two adaptors attached to the service
 * object carry the root and player interfaces.
 */
#include "app/mpris_adaptor.h"

#include "app/player_controller.h"
#include "app/player_toolbars.h"
#include "app/playlist_model.h"
#include "data/data_module.h"
#include "data/log.h"

#include <algorithm>
#include <cmath>

#include <QDBusMessage>
#include <QSlider>
#include <QToolButton>
#include <QUrl>

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// Protocol times are microseconds; the player works in seconds.
constexpr double kMicroseconds = 1e6;

// Track ids are object paths made from the track's ID: TrackID 42 gives /org/qor/track/42.
QString trackPath(int trackID) { return QStringLiteral("/org/qor/track/%1").arg(trackID); }

}  // namespace

MprisService::MprisService(PlayerController& player, PlaylistModel& playlist, PlayerToolbars& bars,
                           QObject* parent)
    : QObject(parent), player_(player), playlist_(playlist), bars_(bars) {
    // Both adaptors are children of the service, exported by the ExportAdaptors registration in
    // publish.
    new MprisRootAdaptor(this);
    auto* adaptor = new MprisPlayerAdaptor(this);
    // Automatic relaying is off (see the player adaptor), so this connection is how Seeked reaches
    // the bus.
    connect(this, &MprisService::seeked, adaptor, &MprisPlayerAdaptor::Seeked);
}

MprisService::~MprisService() {
    // Nothing was registered unless publish succeeded.
    if (!published_) return;
    bus_.unregisterObject(QString::fromLatin1(kPath));
    bus_.unregisterService(QString::fromLatin1(kService));
}

bool MprisService::publish(QDBusConnection bus) {
    const QString where = QStringLiteral("frmMain.MPRIS");
    if (!bus.isConnected()) {
        WriteToLog(where, QStringLiteral("No session bus: no media controls"));
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportAdaptors) ||
        !bus.registerService(QString::fromLatin1(kService))) {
        // If the object registered but the service name did not, this takes the object off again,
        // leaving nothing half-offered.
        bus.unregisterObject(QString::fromLatin1(kPath));
        WriteToLog(where,
                   QStringLiteral("Media controls not offered: ") + bus.lastError().message());
        return false;
    }
    bus_ = bus;
    published_ = true;
    // This is the baseline for stateChanged, so its first signal carries only what changed since
    // publishing.
    sent_ = playerProperties();
    WriteToLog(where, QStringLiteral("Media controls offered as ") + QString::fromLatin1(kService));
    return true;
}

QVariantMap MprisService::playerProperties() const {
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("Volume"), volume()},
            {QStringLiteral("CanGoNext"), canGoNext()},
            {QStringLiteral("CanGoPrevious"), canGoPrevious()},
            {QStringLiteral("CanPlay"), canPlay()},
            {QStringLiteral("CanPause"), canPause()},
            {QStringLiteral("CanSeek"), canSeek()}};
}

void MprisService::stateChanged() {
    if (!published_) return;
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (sent_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    if (changed.isEmpty()) return;
    sent_ = now;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The arguments are the interface name, the changed values, and an empty list of invalidated
    // names.
    signal << kPlayerInterface << changed << QStringList();
    bus_.send(signal);
}

QString MprisService::playbackStatus() const {
    // Only 3 and 2 are told apart; every other state value reads as Stopped.
    switch (player_.GetPlayState()) {
        case 3: return QStringLiteral("Playing");
        case 2: return QStringLiteral("Paused");
        default: return QStringLiteral("Stopped");
    }
}

QVariantMap MprisService::metadata() const {
    const int row = player_.CurrentIndex;
    // When stopped, or when the current index is outside the playlist, only the NoTrack id is
    // given.
    if (player_.GetPlayState() < 2 || row < 0 || row >= playlist_.count())
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack))}};
    const TPlaylistItem& entry = playlist_.item(row);
    QVariantMap shown{
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(trackPath(entry.TrackID)))},
        {QStringLiteral("mpris:length"), qlonglong(lengthSeconds() * kMicroseconds)},
        {QStringLiteral("xesam:title"), entry.TrackTitle},
        {QStringLiteral("xesam:artist"), QStringList{entry.TrackArtist}},
        {QStringLiteral("xesam:album"), entry.AlbumTitle},
        {QStringLiteral("xesam:albumArtist"), QStringList{entry.AlbumArtist}},
        {QStringLiteral("xesam:trackNumber"), entry.TrackNo},
        {QStringLiteral("xesam:url"), QUrl::fromLocalFile(entry.Filename).toString()}};
    // A cover is offered only when the current audio information names an image file.
    const QString cover = player_.CurrentAudioInfo.ImageFn;
    if (!cover.isEmpty())
        shown.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(cover).toString());
    return shown;
}

double MprisService::lengthSeconds() const {
    // The stream's length in bytes, converted to seconds for the current stream.
    return BASS_ChannelBytes2Seconds(player_.CurrentStream,
                                     BASS_ChannelGetLength(player_.CurrentStream, BASS_POS_BYTE));
}

qlonglong MprisService::position() const {
    if (player_.GetPlayState() < 2) return 0;
    const double seconds = BASS_ChannelBytes2Seconds(
        player_.CurrentStream, BASS_ChannelGetPosition(player_.CurrentStream, BASS_POS_BYTE));
    // A negative reading counts as 0.
    return qlonglong(std::max(0.0, seconds) * kMicroseconds);
}

// The 0-100 display volume becomes 0.0-1.0: 75 gives 0.75.
double MprisService::volume() const { return player_.display().Volume / 100.0; }

// As the user moves the volume bar.
void MprisService::setVolume(double volume) {
    // The value is clamped, then rounded: 1.3 gives 100, and 0.754 gives 75.
    bars_.tbVolume->setValue(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

bool MprisService::canGoNext() const { return player_.display().NextEnabled; }
bool MprisService::canGoPrevious() const { return player_.display().PreviousEnabled; }
bool MprisService::canPlay() const {
    // Play is offered when Play all is enabled, or when a track is paused and can resume.
    return player_.display().PlayAllEnabled || player_.GetPlayState() == 2;
}
bool MprisService::canPause() const { return player_.GetPlayState() == 3; }
bool MprisService::canSeek() const { return player_.GetPlayState() >= 2; }

// A paused track resumes; otherwise play starts as Play all starts it.
void MprisService::play() {
    const int state = player_.GetPlayState();
    // While playing (state 3), Play does nothing.
    if (state == 2)
        bars_.btnPausePlay->click();
    else if (state < 2)
        bars_.btnPlayAll->click();
}

void MprisService::pause() {
    if (player_.GetPlayState() == 3) bars_.btnPausePlay->click();
}

void MprisService::playPause() {
    // Playing or paused toggles the pause button; any other state starts Play all.
    if (player_.GetPlayState() >= 2)
        bars_.btnPausePlay->click();
    else
        bars_.btnPlayAll->click();
}

void MprisService::stop() { bars_.btnStopPlay->click(); }
void MprisService::next() { bars_.btnPlayNext->click(); }
void MprisService::previous() { bars_.btnPlayprev->click(); }

// Before the start means the start; past the end means the next track.
void MprisService::seek(qlonglong offset) {
    if (!canSeek()) return;
    // An offset is relative to the current position: at 10 s an offset of -15 s gives -5, played
    // from 0. At 200 s of a 203-second track, +5 s gives 205, which moves to the next track.
    const double target = double(position() + offset) / kMicroseconds;
    if (target >= lengthSeconds()) {
        next();
        return;
    }
    moveTo(std::max(0.0, target));
}

void MprisService::setPosition(const QDBusObjectPath& trackId, qlonglong position) {
    if (!canSeek()) return;
    const QVariant current = metadata().value(QStringLiteral("mpris:trackid"));
    // A request for any track but the current one is ignored, for instance one made before the
    // track changed.
    if (current.value<QDBusObjectPath>() != trackId) return;
    const double target = double(position) / kMicroseconds;
    // Unlike seek, an out-of-range position is ignored rather than clamped.
    if (target < 0 || target > lengthSeconds()) return;
    moveTo(target);
}

void MprisService::moveTo(double seconds) {
    // The position is set in bytes of the current stream. Seeked then reports the position read
    // back, not the one requested.
    player_.setPosition(BASS_ChannelSeconds2Bytes(player_.CurrentStream, seconds));
    emit seeked(position());
}

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::identity() const { return APPinformation.Name; }
QString MprisRootAdaptor::desktopEntry() const { return QStringLiteral("QORaudioPlayer"); }

void MprisRootAdaptor::Raise() {
    // Raise and quit are optional callbacks; while they are unset the request does nothing.
    if (service_->raise) service_->raise();
}

void MprisRootAdaptor::Quit() {
    if (service_->quit) service_->quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {
    // Signals of the service are not relayed on their own; only the seeked connection made in the
    // service's constructor reaches the bus, and property changes go out through stateChanged.
    setAutoRelaySignals(false);
}
