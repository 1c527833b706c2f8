/*
 * Drives audio through the BASS engine for the playlist. It sets up the output device, opens a
 * stream per track (with a ReplayGain volume effect), counts plays and updates the display fields
 * that the window draws on displayChanged. A one-second tick follows progress, ends tracks and,
 * for gapless play, queues the next track's stream behind the current one. The shared state is
 * CurrentStream, CurrentIndex (the playing row), PlayIndex (the position in playlist or selection
 * order), PlayMode and the Queued stream. PlayTheTrack expects any loaded track to have been
 * stopped first, and StopPlayTheTrack frees the stream and resets CurrentIndex.
 */
#include "app/player_controller.h"

#include "app/playlist_model.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/catraxx_queries.h"
#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"
#include "options/program_options.h"
#include "platform/dataserver_client.h"
#include "scrobbler/scrobbler.h"

#include <algorithm>
#include <cmath>

#include <QItemSelectionModel>

namespace {

const QString kCreateLocation = QStringLiteral("frmMain.FormCreate");
const QString kPlayLocation = QStringLiteral("frmMain.PlayTheTrack");
const QString kStopLocation = QStringLiteral("frmMain.StopPlayTheTrack");
const QString kContinue = QStringLiteral("Continue");

QString errorCodeText() { return QStringLiteral("Error: %1").arg(BASS_ErrorGetCode()); }

void showError(const QString& text1, const QString& text2) {
    ShowSMD(3, 0, kContinue, {}, text1, text2);
}

// Seconds rounded to the nearest whole one, a half to the even neighbour.
qint64 roundedSeconds(HSTREAM stream, uint64_t bytes) {
    // std::llrint uses the default rounding mode, round to nearest with ties to even: 2.5 s
    // becomes 2 and 3.5 s becomes 4.
    return std::llrint(BASS_ChannelBytes2Seconds(stream, bytes));
}

// The engine's version "2.4.x.y" from its number: the digits 1, 3, 5 and 7 of the number in
// hexadecimal.
QString versionText(uint32_t version) {
    const QString hex = QString::number(version, 16).toUpper();
    QStringList digits;
    for (int i = 0; i < 7; i += 2) digits.append(hex.mid(i, 1));
    return digits.join(u'.');
}

using StreamCreator = HSTREAM (*)(bool, const void*, uint64_t, uint64_t, uint32_t);

StreamCreator streamCreator(int audioType) {
    // Each AudioType code picks the matching add-on creator; any other code falls back to the
    // engine's own file stream.
    switch (audioType) {
        case 2: return BASS_WMA_StreamCreateFile;
        case 3: return BASS_APE_StreamCreateFile;
        case 4: return BASS_FLAC_StreamCreateFile;
        case 7: return BASS_MPC_StreamCreateFile;
        case 8: return BASS_AAC_StreamCreateFile;
        case 9: return BASS_MP4_StreamCreateFile;
        case 10: return BASS_TTA_StreamCreateFile;
        case 11: return BASS_WV_StreamCreateFile;
        default: return BASS_StreamCreateFile;
    }
}

TScrobblerData scrobblerData(const TPlaylistItem& entry) {
    TScrobblerData data;
    data.FAlbumArtist = entry.AlbumArtist;
    data.FAlbumTitle = entry.AlbumTitle;
    data.FArtist = entry.TrackArtist;
    data.FDuration = entry.TrackSec;
    data.FTitle = entry.TrackTitle;
    data.FTrackID = entry.TrackID;
    data.FTrackNo = entry.TrackNo;
    return data;
}

}  // namespace

PlayerController::PlayerController(PlaylistModel& playlist, QItemSelectionModel& selection,
                                   QObject* parent)
    : QObject(parent), playlist_(playlist), selection_(selection) {
    // The play tick runs only while a track plays; it is stopped on pause and stop.
    timPlay.setInterval(1000);
    connect(&timPlay, &QTimer::timeout, this, &PlayerController::timPlayTimer);
    timJoint.setSingleShot(true);
    connect(&timJoint, &QTimer::timeout, this, &PlayerController::jointDue);
    timVolume.setInterval(1000);
    // While the play tick runs, timPlayTimer checks the volume itself every second, so this timer
    // checks only when nothing is playing.
    connect(&timVolume, &QTimer::timeout, this, [this] {
        if (!timPlay.isActive()) CheckVolumeChange();
    });
}

// --- Output -------------------------------------------------------------------------------

bool PlayerController::failSetUp(const QString& text1, const QString& text2) {
    EarlyExitText1 = text1;
    EarlyExitText2 = text2;
    WriteToLog(kCreateLocation, text1 + u'/' + text2);
    return false;
}

bool PlayerController::SetUpAudioOutput() {
    if (BASS_GetVersion() >> 16 != 0x0204)
        return failSetUp(
            QStringLiteral("An incorrect version of BASS.DLL was loaded (2.4 is required)"),
            errorCodeText());
    if (BASS_FX_GetVersion() >> 16 != 0x0204)
        return failSetUp(
            QStringLiteral("An incorrect version of BASS_FX.DLL was loaded (2.4 is required)"),
            errorCodeText());
    ProgramOptions.SoundDevices.clear();
    BASS_DEVICEINFO info;
    // Enumeration starts at device 1, so list entry i stands for device i + 1. That is the mapping
    // SoundDeviceChosen relies on.
    for (uint32_t device = 1; BASS_GetDeviceInfo(device, &info); ++device)
        ProgramOptions.SoundDevices.append(QString::fromStdString(info.name));
    if (ProgramOptions.SoundDevices.isEmpty())
        return failSetUp(QStringLiteral("No sound devices found!"), {});
    SoundDeviceChosen();
    ActiveDevice = RequestedDevice;
    WriteToLog(kCreateLocation, QStringLiteral("AudioDevice: ") + APPinformation.AudioDevice);
    if (!BASS_Init(ActiveDevice, 44100, 0))
        return failSetUp(QStringLiteral("Error initializing the default audio device"),
                         errorCodeText());
    BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1);
    WriteToLog(kCreateLocation, QStringLiteral("BASS audio has been initilialized"));
    APPinformation.BASSversion = versionText(BASS_GetVersion());
    const float volume = BASS_GetVolume();
    WriteToLog(kCreateLocation, QStringLiteral("Current volume=%1").arg(volume));
    display_.Volume = qRound(volume * 100);
    LastVolumePosition = display_.Volume;
    WriteToLog(kCreateLocation, QStringLiteral("Volume position=%1").arg(LastVolumePosition));
    Muted = false;
    showVolumeFromSystem();
    timVolume.start();
    return true;
}

void PlayerController::FreeAudioOutput() {
    timVolume.stop();
    BASS_Free();
}

void PlayerController::SoundDeviceChosen() {
    const int position = ProgramOptions.SoundDevices.indexOf(ProgramOptions.SoundDeviceName);
    // Example: with devices ["A", "B"] and the chosen name "B", position 1 gives device 2. A name
    // that is not in the list falls back to device 1, the first one listed.
    RequestedDevice = position < 0 ? 1 : position + 1;
    APPinformation.AudioDevice = ProgramOptions.SoundDevices.value(RequestedDevice - 1);
    setMuteHint();
}

void PlayerController::setMuteHint() {
    display_.MuteHint = (Muted ? QStringLiteral("Unmute speakers (Alt+M)")
                               : QStringLiteral("Mute speakers (Alt+M)")) +
                        QStringLiteral("\r\n") + APPinformation.AudioDevice;
    emit displayChanged();
}

// --- Playing ------------------------------------------------------------------------------

int PlayerController::GetPlayState() const {
    // Maps the engine state to 1 stopped, 2 paused, 3 playing and 0 otherwise. Callers test "> 1"
    // for a track that is loaded.
    switch (BASS_ChannelIsActive(CurrentStream)) {
        case BASS_ACTIVE_STOPPED: return 1;
        case BASS_ACTIVE_PLAYING: return 3;
        case BASS_ACTIVE_PAUSED: return 2;
        default: return 0;
    }
}

// True when the data server has another database than ours; the player then switches.
bool PlayerController::serverDatabaseChanged() {
    // Returns false on any server error, so play goes on with the current database. Only the
    // unavailable-server error is shown to the user; others are only logged.
    try {
        QString serverDatabase;
        if (!DataServerDatabaseDiffers(serverDatabase)) return false;
        if (DatabaseChanged) DatabaseChanged(serverDatabase);
        return true;
    } catch (const platform::DataServerError& error) {
        const QString message = QString::fromUtf8(error.what());
        if (message == QLatin1String(platform::kServerUnavailable))
            ShowDataServerError(error);
        else
            WriteToLog(kPlayLocation, QStringLiteral("Database check failed: ") + message);
        return false;
    }
}

HSTREAM PlayerController::openStream(const QString& fileName, int audioType) const {
    const std::u16string path = fileName.toStdU16String();
    HSTREAM stream = streamCreator(audioType)(false, path.c_str(), 0, 0, BASS_UNICODE);
    // An MP4 container that the MP4 decoder cannot open is tried again as ALAC.
    if (!stream && audioType == 9)
        stream = BASS_ALAC_StreamCreateFile(false, path.c_str(), 0, 0, BASS_UNICODE);
    return stream;
}

// The ReplayGain effect on a stream of the file info describes; 0 when none applies.
HFX PlayerController::applyReplayGain(HSTREAM stream, const AudioInformation& info) const {
    // No effect is added when ReplayGain is off, or when the file has no ReplayGain data and the
    // default gain is 0.
    if (!ProgramOptions.UseReplayGain || (!info.RGexists && ProgramOptions.ReplayGainDefault == 0))
        return 0;
    const HFX effect = BASS_ChannelSetFX(stream, BASS_FX_BFX_VOLUME, 0);
    if (!effect) return 0;
    BASS_BFX_VOLUME parameters;
    parameters.lChannel = 0;
    parameters.fVolume = ReplayGainFactor(info, ProgramOptions);
    BASS_FXSetParameters(effect, &parameters);
    return effect;
}

// The playlist row of a play index.
int PlayerController::rowOf(int index) const {
    // In selection mode an index past the end of SelectionList maps to playlist_.count(), which
    // PlayTheTrack rejects as out of range.
    return PlayMode == 1 ? SelectionList.value(index, quint16(playlist_.count())) : index;
}

void PlayerController::PlayTheTrack(int Index) {
    if (playlist_.isEmpty()) return;
    CurrentIndex = rowOf(Index);
    WriteToLog(kPlayLocation, QStringLiteral("ActIx=%1").arg(CurrentIndex));
    // The database check runs before the file is read; when it reports a switch, DatabaseChanged
    // has already cleared the list, so nothing is played.
    if (CurrentIndex < 0 || CurrentIndex >= playlist_.count() || serverDatabaseChanged()) {
        CurrentIndex = -1;
        return;
    }
    const TPlaylistItem& entry = playlist_.item(CurrentIndex);
    const QString trackNumber = QString::number(CurrentIndex + 1);
    CurrentAudioInfo = {};
    ReadAudioInformation(entry.Filename, CurrentAudioInfo);
    if (CurrentAudioInfo.AudioType == 0 || CurrentAudioInfo.Info.isEmpty()) {
        showError(QStringLiteral("Problem with track ") + trackNumber,
                  CurrentAudioInfo.AudioType == 0 ? CurrentAudioInfo.ErrorMsg
                                                  : QStringLiteral("Invalid tags"));
        CurrentIndex = -1;
        return;
    }
    // The file's measured length replaces a stored length that differs, which keeps totals and
    // progress in line with the file.
    if (CurrentAudioInfo.Length > 0 && CurrentAudioInfo.Length != entry.TrackSec)
        playlist_.correctTrackSec(CurrentIndex, CurrentAudioInfo.Length);
    if (ActiveDevice != RequestedDevice) {
        // The queued stream belongs to the old output, so it is freed before BASS_Free ends that
        // output and the requested device is opened.
        dropQueuedTrack();
        BASS_Free();
        if (!BASS_Init(RequestedDevice, 44100, 0)) {
            // No device is open now: the next play opens the requested one again.
            ActiveDevice = 0;
            showError(QStringLiteral("Error switching the default audio device"), errorCodeText());
            CurrentIndex = -1;
            return;
        }
        ActiveDevice = RequestedDevice;
    }
    // The queue is always emptied here. A queued stream for this very row is already joined behind
    // the previous track, so it is reused together with its effect; any other queued stream is
    // freed.
    const QueuedTrack queued = std::exchange(Queued, {});
    const bool followsGapless = queued.stream != 0 && queued.row == CurrentIndex;
    if (queued.stream != 0 && !followsGapless) BASS_StreamFree(queued.stream);
    CurrentStream =
        followsGapless ? queued.stream : openStream(entry.Filename, CurrentAudioInfo.AudioType);
    if (!CurrentStream) {
        showError(QStringLiteral("An error occurred creating the stream for track #") + trackNumber,
                  errorCodeText());
        CurrentIndex = -1;
        return;
    }
    ReplayGainFX = followsGapless ? queued.gain : applyReplayGain(CurrentStream, CurrentAudioInfo);
    // The icon shows the ReplayGain mark only when the file has ReplayGain data, even though an
    // effect may have been added from the default gain.
    const bool gainRequested = ProgramOptions.UseReplayGain && CurrentAudioInfo.RGexists;
    WriteToLog(kPlayLocation, QStringLiteral("Before channelplay"));
    if (IntroOn)
        BASS_ChannelSetPosition(
            CurrentStream, BASS_ChannelSeconds2Bytes(CurrentStream, ProgramOptions.IntroPlayStart),
            BASS_POS_BYTE);
    if (!BASS_ChannelPlay(CurrentStream, false)) {
        const QString code = errorCodeText();
        // The error code is read before the stream is freed, so the message shows the play failure
        // and not the result of the free.
        BASS_StreamFree(CurrentStream);
        CurrentStream = 0;
        showError(QStringLiteral("An error occurred playing track #") + trackNumber, code);
        CurrentIndex = -1;
        return;
    }
    if (scrobbler_ && ProgramOptions.UseLastFmScrobbling) scrobbler_->Play(scrobblerData(entry));
    BASS_CHANNELINFO info;
    BASS_ChannelGetInfo(CurrentStream, &info);
    WriteToLog(kPlayLocation, QStringLiteral("AudioType: %1").arg(info.ctype));
    WriteToLog(kPlayLocation, QStringLiteral("Frequency: %1").arg(info.freq));
    WriteToLog(kPlayLocation, QStringLiteral("Channels: %1").arg(info.chans));
    // Resets the once-per-start flag that registerPlay sets after the play is counted.
    PlayCountDone = false;
    timPlay.start();
    playlist_.setStateIcon(
        CurrentIndex, gainRequested ? PlaylistModel::ReplayGainIcon : PlaylistModel::PlayingIcon);
    selection_.select(playlist_.index(CurrentIndex, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    showPlaying();
    WriteToLog(kPlayLocation, QStringLiteral("Exit"));
}

// What the window shows once a track plays.
void PlayerController::showPlaying() {
    const TPlaylistItem& entry = playlist_.item(CurrentIndex);
    playBalloon(QStringLiteral("Now playing:\rTitle: %1\rArtist: %2\rAlbum: %3\rTime: %4")
                    .arg(entry.TrackTitle, entry.TrackArtist, entry.AlbumTitle,
                         SecondsToTimeText(entry.TrackSec)));
    display_.AudioPicture = FormatPictureName(CurrentAudioInfo.AudioType);
    display_.AudioInfo = CurrentAudioInfo.Info;
    display_.TrackTitle = entry.TrackTitle;
    display_.TrackArtist = entry.TrackArtist;
    display_.AlbumTitle = entry.AlbumTitle;
    emit showTrackView(entry.TrackIDstr);
    display_.TrackLength = SecondsToTimeText(entry.TrackSec);
    display_.PlayStatus = QStringLiteral("Playing");
    UpdateControls();
    // In selection mode the selected rows are marked again and the totals show the selection. In
    // playlist mode only the first selected row is deselected, and the totals cover the whole
    // list.
    if (PlayMode == 1) {
        ReselectSelection();
        ShowTotals(int(SelectionList.size()));
        display_.TracksHint = QStringLiteral("# of selected tracks");
        display_.TotalHint = QStringLiteral("Total playing time for selected tracks");
    } else {
        const QList<int> rows = SelectedRows(selection_);
        if (!rows.isEmpty())
            selection_.select(playlist_.index(rows.first(), 0),
                              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        ShowTotals(-1);
        display_.TracksHint = QStringLiteral("# of tracks in playlist");
        display_.TotalHint = QStringLiteral("Total playing time");
    }
    emit scrollToRow(CurrentIndex);
    emit displayChanged();
}

void PlayerController::StopPlayTheTrack(bool ShowIdle) {
    WriteToLog(kStopLocation, QStringLiteral("Enter"));
    // The queued stream is freed first; endOfTrack saves it beforehand so a gapless start can
    // still take it.
    dropQueuedTrack();
    playlist_.setStateIcon(CurrentIndex, PlaylistModel::NoIcon);
    // The effect is removed while its stream still exists, then the stream is stopped and freed.
    if (ReplayGainFX) BASS_ChannelRemoveFX(CurrentStream, ReplayGainFX);
    ReplayGainFX = 0;
    BASS_ChannelStop(CurrentStream);
    BASS_StreamFree(CurrentStream);
    CurrentStream = 0;
    timPlay.stop();
    WaitWithMessages(100);
    if (scrobbler_ && ProgramOptions.UseLastFmScrobbling) scrobbler_->Stop();
    UpdateControls();
    ClearTrackDisplay();
    if (ShowIdle) emit showIdleView();
    // Stopping from pause puts the pause button's hint back to "Pause play".
    if (display_.PlayStatus == QLatin1String("Paused"))
        display_.PauseHint = QStringLiteral("Pause play");
    display_.TracksHint = QStringLiteral("# tracks in playlist");
    display_.TotalHint = QStringLiteral("Total playing time");
    display_.PlayStatus = QStringLiteral("Stopped");
    playBalloon(QStringLiteral("Play Stopped!"));
    // CurrentIndex is reset only after setStateIcon has used it to clear the playing row's icon.
    CurrentIndex = -1;
    emit displayChanged();
    WriteToLog(kStopLocation, QStringLiteral("Exit"));
}

void PlayerController::playBalloon(const QString& text) {
    if (ProgramOptions.ShowPopUp) emit balloon(text);
}

// --- The tick -----------------------------------------------------------------------------

void PlayerController::timPlayTimer() {
    CheckVolumeChange();
    // A stream that has stopped on its own ends the track; no position is read from it then.
    if (GetPlayState() == 1) {
        endOfTrack();
        return;
    }
    const qint64 pos =
        roundedSeconds(CurrentStream, BASS_ChannelGetPosition(CurrentStream, BASS_POS_BYTE));
    const qint64 len =
        roundedSeconds(CurrentStream, BASS_ChannelGetLength(CurrentStream, BASS_POS_BYTE));
    if (!PlayCountDone) registerPlay(pos, len);
    showProgress(pos, len);
    queueNextTrack(pos, len);
    if (IntroOn && pos > ProgramOptions.IntroPlayStart + ProgramOptions.IntroPlaySeconds)
        endOfTrack();
}

void PlayerController::registerPlay(qint64 pos, qint64 len) {
    // Heard means half the length or four minutes, whichever comes first. Example: a 600 s track
    // counts at 240 s, not at 300 s. Last.fm rules also skip tracks shorter than 30 s.
    const bool heard = double(pos) >= double(len) / 2 || pos >= 240;
    const bool lastFmRules = ProgramOptions.UseLastFmRules;
    if (!heard || (lastFmRules && len < 30)) return;
    RegisterTrackPlay(CATdatabase, playlist_.item(CurrentIndex).TrackIDstr, APPinformation.UserName,
                      APPinformation.Computername);
    PlayCountDone = true;
    WriteToLog(QStringLiteral("frmMain.timPlayTimer"),
               lastFmRules ? QStringLiteral("Update playcount (LastFm)")
                           : QStringLiteral("Update playcount (normal)"));
}

void PlayerController::showProgress(qint64 pos, qint64 len) {
    // A stream shorter than half a second shows 0 %; its end still ends the track.
    display_.Progress = len > 0 ? int(std::clamp<qint64>(pos * 100 / len, 0, 100)) : 0;
    const int mode = ProgramOptions.ProgressTimeDisplay;
    display_.ShowPercentage = mode == 0;
    // Mode 0 shows a percentage, 1 the elapsed time, 2 the remaining time; any other mode shows no
    // text.
    display_.ProgressText = mode == 1   ? SecondsToTimeText(int(pos))
                            : mode == 2 ? SecondsToTimeText(int(len - pos))
                                        : QString();
    // In mode 1 the progress text already shows the elapsed time, so Elapsed is left as it is.
    if (mode != 1) display_.Elapsed = SecondsToTimeText(int(pos));
    emit displayChanged();
}

void PlayerController::endOfTrack() {
    const QueuedTrack queued = std::exchange(Queued, {});  // playing already, when gapless
    StopPlayTheTrack(false);
    // The queue is put back after the stop so that PlayTheTrack can take a stream that is already
    // playing gaplessly.
    Queued = queued;
    const int next = nextPlayIndex();
    if (next >= 0) {
        PlayIndex = next;
        PlayTheTrack(PlayIndex);
    } else {
        // At the end of the list a selection run is forgotten: the marked rows and the saved
        // selection are cleared.
        if (PlayMode == 1) {
            selection_.clearSelection();
            SelectionList.clear();
        }
        ShowTotals(-1);
        emit showIdleView();
    }
    dropQueuedTrack();  // when the next start did not take it
}

// The play index endOfTrack goes on with after PlayIndex; -1 at the end of the list.
int PlayerController::nextPlayIndex() const {
    // Repeat plays the same index again. Without repeat, the last index leads to 0 when Continue
    // is on and to -1 otherwise. Example: a selection of 3 at PlayIndex 2 gives 0 or -1.
    if (RepeatOn) return PlayIndex;
    const int last = PlayMode == 1 ? int(SelectionList.size()) - 1 : playlist_.count() - 1;
    if (PlayIndex < last) return PlayIndex + 1;
    return ContinueOn ? 0 : -1;
}

// Gapless play: within the last seconds of the track, the next one's stream is opened and
// queued behind it (once per track; a track that cannot be opened then is left to its start,
// which reports it).
void PlayerController::queueNextTrack(qint64 pos, qint64 len) {
    constexpr qint64 kLeadSeconds = 5;
    // Skipped during intro play, after one attempt for this track, more than 5 s before the end,
    // and while a device switch is pending; that switch frees the output the queue would need.
    if (!ProgramOptions.GaplessPlayback || IntroOn || Queued.row != -1 ||
        len - pos > kLeadSeconds || ActiveDevice != RequestedDevice)
        return;
    const int index = nextPlayIndex();
    const int row = index < 0 ? playlist_.count() : rowOf(index);
    // The row is recorded before any check that can fail. While it holds a value other than -1,
    // the guard above keeps later ticks from trying again. At the end of the list it is set to the
    // row count, so nothing is queued.
    Queued.row = row;
    if (row >= playlist_.count()) return;
    const QString fileName = playlist_.item(row).Filename;
    AudioInformation info;
    ReadAudioInformation(fileName, info);
    if (info.AudioType == 0 || info.Info.isEmpty()) return;
    const HSTREAM stream = openStream(fileName, info.AudioType);
    if (!stream) return;
    const HFX gain = applyReplayGain(stream, info);
    // On a failed join the new stream is freed and nothing is queued; the track is then opened
    // normally when it starts.
    if (!QOR_ChannelSetNext(CurrentStream, stream)) {
        BASS_StreamFree(stream);
        return;
    }
    Queued = {stream, gain, row};
    WriteToLog(kPlayLocation, QStringLiteral("Queued track %1").arg(row));
    // Starts the check for the join right away, without waiting for the next tick.
    jointDue();
}

void PlayerController::dropQueuedTrack() {
    if (Queued.stream != 0) BASS_StreamFree(Queued.stream);
    Queued = {};
    timJoint.stop();
}

// Ends the track once its last sample has been heard, else looks again when it is due.
void PlayerController::jointDue() {
    // Nothing is queued, so the tick handles the end of the track.
    if (Queued.stream == 0) return;
    const uint32_t state = BASS_ChannelIsActive(CurrentStream);
    if (state == BASS_ACTIVE_STOPPED) {
        endOfTrack();
        return;
    }
    const uint64_t left = BASS_ChannelGetLength(CurrentStream, BASS_POS_BYTE) -
                          BASS_ChannelGetPosition(CurrentStream, BASS_POS_BYTE);
    const double seconds = BASS_ChannelBytes2Seconds(CurrentStream, left);
    const bool playing = state == BASS_ACTIVE_PLAYING;
    // Looks again just after the end: the remaining time, kept between 5 ms and 1 s. Example: 0.3
    // s left gives 300 ms. While paused it looks every 250 ms.
    timJoint.start(playing ? std::clamp(int(seconds * 1000), 5, 1000) : 250);
}

void PlayerController::CheckVolumeChange() {
    const float volume = BASS_GetVolume();
    // A negative reading from the engine is ignored and changes nothing.
    if (volume < 0) return;
    const int position = qRound(volume * 100);
    // An unchanged level also clears VolumeFromSystem, so the next move of the bar counts as the
    // user's.
    if (position == LastVolumePosition) {
        VolumeFromSystem = false;
        return;
    }
    display_.Volume = position;
    WriteToLog(
        QStringLiteral("frmmain.CheckVolumeChange"),
        QStringLiteral("Volume changed from %1 to %2").arg(LastVolumePosition).arg(position));
    LastVolumePosition = position;
    showVolumeFromSystem();
}

// The bar follows a level set outside: while the window draws it, a move of the bar is not
// the user's and sets nothing.
void PlayerController::showVolumeFromSystem() {
    VolumeFromSystem = true;
    emit displayChanged();
    VolumeFromSystem = false;
}

// --- What the window shows ----------------------------------------------------------------

void PlayerController::UpdateControls() {
    const bool rows = !playlist_.isEmpty();
    const bool loaded = GetPlayState() > 1;
    display_.PlayAllEnabled = rows;
    display_.ShuffleEnabled = rows;
    display_.PlaylistItemsEnabled = rows;
    display_.StopEnabled = loaded;
    display_.PauseEnabled = loaded;
    display_.NextEnabled = loaded;
    display_.PreviousEnabled = loaded;
    // Copying items is offered only when there are rows and no track is loaded.
    display_.CopyItemsEnabled = rows && !loaded;
    emit displayChanged();
}

void PlayerController::ClearTrackDisplay() {
    display_.AudioPicture.clear();
    display_.AudioInfo.clear();
    display_.TrackTitle.clear();
    display_.TrackArtist.clear();
    display_.AlbumTitle.clear();
    display_.Elapsed = QStringLiteral("0:00");
    display_.TrackLength = QStringLiteral("0:00");
    display_.Progress = 0;
    display_.ProgressText.clear();
    emit clearTrackView();
    emit displayChanged();
}

void PlayerController::ReselectSelection() {
    for (quint16 row : SelectionList)
        selection_.select(playlist_.index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void PlayerController::ShowTotals(int n) {
    // -1 means the whole playlist; any other n shows n tracks with the saved selection's total
    // time.
    display_.TracksInPlaylist = QString::number(n == -1 ? playlist_.count() : n);
    display_.TotalTime = SecondsToTimeText(n == -1 ? playlist_.TotalSeconds() : SelectionSeconds);
    emit displayChanged();
}

void PlayerController::LocatePlayingTrack() {
    // The row that carries a state icon is taken as the playing one; with no such row, PlayIndex
    // and CurrentIndex are left as they are.
    const int row = playlist_.iconRow();
    if (row < 0) return;
    PlayIndex = row;
    CurrentIndex = row;
    emit scrollToRow(row);
}

// --- The controls -------------------------------------------------------------------------

void PlayerController::btnPlayAllClick() {
    const QList<int> rows = SelectedRows(selection_);
    // More than one selected row starts selection mode, which plays the rows in the order the
    // selection lists them and sums their length. Otherwise play runs in list order from the
    // single selected row, or from the top.
    if (rows.size() > 1) {
        PlayMode = 1;
        SelectionSeconds = 0;
        SelectionList.clear();
        for (int row : rows) {
            SelectionList.append(quint16(row));
            SelectionSeconds += playlist_.item(row).TrackSec;
        }
        PlayIndex = 0;
    } else {
        PlayMode = 0;
        PlayIndex = rows.isEmpty() ? 0 : rows.first();
    }
    if (GetPlayState() > 1) StopPlayTheTrack(false);
    PlayTheTrack(PlayIndex);
}

void PlayerController::PLDblClick() {
    if (!selection_.hasSelection()) return;
    const QModelIndex current = selection_.currentIndex();
    PlayMode = 0;
    // The current row is preferred; without one, the first selected row is used.
    PlayIndex = current.isValid() ? current.row() : SelectedRows(selection_).first();
    if (GetPlayState() > 1) StopPlayTheTrack(false);
    PlayTheTrack(PlayIndex);
}

void PlayerController::btnPausePlayClick() {
    const int state = GetPlayState();
    // State 3 pauses and state 2 resumes; in any other state only the display is sent again.
    if (state == 3) {
        BASS_ChannelPause(CurrentStream);
        timPlay.stop();
        display_.PlayStatus = QStringLiteral("Paused");
        display_.PauseHint = QStringLiteral("Resume play");
        if (scrobbler_ && ProgramOptions.UseLastFmScrobbling) scrobbler_->Pause();
        playBalloon(QStringLiteral("Play Paused!"));
    } else if (state == 2) {
        BASS_ChannelPlay(CurrentStream, false);
        timPlay.start();
        display_.PlayStatus = QStringLiteral("Playing");
        display_.PauseHint = QStringLiteral("Pause play");
        if (scrobbler_ && ProgramOptions.UseLastFmScrobbling) scrobbler_->Resume();
        playBalloon(QStringLiteral("Play Resumed!"));
    }
    emit displayChanged();
}

void PlayerController::btnStopPlayClick() {
    StopPlayTheTrack(true);
    // Stopping also turns repeat off.
    RepeatOn = false;
    if (PlayMode == 1) {
        selection_.clearSelection();
        ShowTotals(-1);
        SelectionList.clear();
    }
    emit displayChanged();
}

void PlayerController::btnPlayNextClick() { stepPlayIndex(1); }

void PlayerController::btnPlayprevClick() { stepPlayIndex(-1); }

// Next (+1) and previous (-1): always wrapping around the list or the selection.
void PlayerController::stepPlayIndex(int step) {
    if (GetPlayState() < 2) return;
    StopPlayTheTrack(false);
    if (!RepeatOn) {
        const int size = PlayMode == 1 ? int(SelectionList.size()) : playlist_.count();
        // With no rows nothing is played again, and the track stays stopped.
        if (size == 0) return;
        if (PlayMode == 0)
            selection_.select(playlist_.index(PlayIndex, 0),
                              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        // The double modulo keeps the index non-negative. Example: size 5, PlayIndex 0, step -1
        // gives ((-1) % 5 + 5) % 5 = 4.
        PlayIndex = ((PlayIndex + step) % size + size) % size;
    }
    PlayTheTrack(PlayIndex);
}

void PlayerController::btnRepeatClick() {
    RepeatOn = !RepeatOn;
    dropQueuedTrack();  // the next track may be another one now
    emit displayChanged();
}

void PlayerController::btnContinueClick() {
    ContinueOn = !ContinueOn;
    dropQueuedTrack();  // the next track may be another one now
    emit displayChanged();
}

void PlayerController::btnIntroPlayClick() {
    IntroOn = !IntroOn;
    dropQueuedTrack();  // the next track may be another one now
    emit displayChanged();
}

void PlayerController::btnMuteClick() {
    if (Muted) {
        BASS_SetVolume(SavedVolume);
        Muted = false;
    } else {
        SavedVolume = BASS_GetVolume();
        BASS_SetVolume(0);
        Muted = true;
    }
    setMuteHint();
}

void PlayerController::tbVolumeChange(int position) {
    // A bar move caused by showVolumeFromSystem is ignored, so an outside change is not written
    // back.
    if (VolumeFromSystem) return;
    const QString location = QStringLiteral("frmMain.tbVolumeChange");
    WriteToLog(location, QStringLiteral("Position=%1").arg(position));
    WriteToLog(location, QStringLiteral("Volume=%1").arg(position / 100.0));
    BASS_SetVolume(float(position) / 100);
    LastVolumePosition = position;
    display_.Volume = position;
}

void PlayerController::barTrackPosMouseDown(int x, int width) {
    if (width <= 0 || GetPlayState() < 2) return;
    // Example: x = 150 and width = 300 give 50 %, so the seek goes to half the length. Clicks
    // beyond either end are held to 0 or 100 %.
    const qint64 percent = std::clamp(x * 100 / width, 0, 100);
    const uint64_t length = BASS_ChannelGetLength(CurrentStream, BASS_POS_BYTE);
    setPosition(length * uint64_t(percent) / 100);
}

void PlayerController::setPosition(uint64_t bytes) {
    // Any queued follower is freed before the seek; the tick queues the next track again once the
    // new position is within 5 s of the end.
    dropQueuedTrack();
    BASS_ChannelSetPosition(CurrentStream, bytes, BASS_POS_BYTE);
}
