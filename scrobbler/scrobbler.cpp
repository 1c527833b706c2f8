/*
 * Keeps track of the current track's play time on the main thread, counts a finished play into the
 * history, and hands the history to worker threads that announce and scrobble plays on Last.fm.
 * Play, Pause, Resume and Stop add up the seconds played. Stop appends a counted play, rewrites
 * the cache file and calls startScrobbling. The history, the rejected plays, the session key and
 * scrobbling_ are shared with TSubmitScrobbler under sharedLock_; the worker reaches them through
 * nextToSend, removeSent, rejectSent, endSending and revokeSession. The session key comes from the
 * authorisation dialogue in Authenticate, is kept in the session file, and is cleared when Last.fm
 * refuses it.
 */
#include "scrobbler/scrobbler.h"

#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"
#include "platform/ini_store.h"
#include "scrobbler/lastfm_api_keys.h"
#include "scrobbler/scrobble_cache.h"

#include <stdexcept>

#include <QCryptographicHash>
#include <QFile>

namespace {

const QString kLogLocation = QStringLiteral("Scrobbler");
const QString kSessionKeyName = QStringLiteral("SessionKey");
const QString kHeading = QStringLiteral("Enable Scrobbling");
const QString kPlayedSongsCached =
    QStringLiteral("Played songs will be chached and submitted later.");
// A play longer than 240 seconds counts whatever the track's length. Otherwise Stop needs more
// than half the length of a track that is longer than 30 seconds.
constexpr int kAlwaysCountedSeconds = 240;
constexpr int kShortestCountedTrack = 30;
// Last.fm takes no scrobble that started longer ago than this.
constexpr qint64 kOldestAcceptedSeconds = 14 * 24 * 3600;

void log(const QString& text) { WriteToLog(kLogLocation, text); }

QString boldHeading() { return QStringLiteral("<B>") + kHeading + QStringLiteral("</B>"); }

QByteArray md5Hex(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Calls hook with true now and with false when it ends.
class HookScope {
public:
    // Keeps a reference to the hook, not a copy, so the hook must outlive the scope; the hooks
    // passed here are members of settings_. An empty hook is never called.
    explicit HookScope(const std::function<void(bool)>& hook) : hook_(hook) {
        if (hook_) hook_(true);
    }
    ~HookScope() {
        if (hook_) hook_(false);
    }

private:
    const std::function<void(bool)>& hook_;
};

// Fills each empty text with its default and leaves the others, so a caller sets only what
// differs. Clock stays as given and is resolved in the constructor.
TScrobblerSettings withDefaults(TScrobblerSettings settings) {
    if (settings.Endpoint.isEmpty()) settings.Endpoint = QStringLiteral(QOR_LASTFM_ENDPOINT);
    if (settings.AuthPage.isEmpty()) settings.AuthPage = QStringLiteral(QOR_LASTFM_AUTH_PAGE);
    if (settings.SessionFile.isEmpty()) settings.SessionFile = DefaultScrobblerSessionFile();
    if (settings.CacheFile.isEmpty())
        settings.CacheFile = APPinformation.Data + QStringLiteral("ScrobbleCache.xml");
    return settings;
}

// Moves an unreadable cache file out of the way, so that no later write replaces the
// plays it may still hold.
void keepUnreadableCache(const QString& fileName) {
    // The suffix carries the local time to the second, so each file set aside gets its own name
    // unless two are set aside within the same second.
    const QString kept = fileName + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // When the rename fails the file stays where it was, and only the log records it.
    if (QFile::rename(fileName, kept))
        log(QStringLiteral("Unreadable cache file kept as ") + kept);
    else
        log(QStringLiteral("Unreadable cache file could not be renamed: ") + fileName);
}

// Without a session key the session file keeps only what the user put there of their own (an
// API account, section "LastFm"); a file with nothing else goes.
void forgetSessionKey(const QString& fileName) {
    if (!QFile::exists(fileName)) return;
    platform::IniStore store(fileName);
    // The key is read and written in the section with no name. When the store lists no named
    // section, the whole file is removed; otherwise only the unnamed section is erased and the
    // named ones stay. A false result from either call becomes an exception, which SaveSettings
    // shows.
    const bool kept =
        store.sectionNames().isEmpty() ? QFile::remove(fileName) : store.eraseSection({});
    if (!kept) throw std::runtime_error(fileName.toStdString() + ": cannot be changed");
}

}  // namespace

QByteArray DefaultLastFmApiKey() { return QByteArrayLiteral(QOR_LASTFM_API_KEY); }

QByteArray DefaultLastFmApiSecret() { return QByteArrayLiteral(QOR_LASTFM_API_SECRET); }

// settings_ is declared before clock_, so it is built first and clock_ can read settings_.Clock.
// The order of the member declarations, not the order of this list, decides this.
TScrobbler::TScrobbler(const QByteArray& pApiKey, const QByteArray& pApiSecret,
                       TScrobblerSettings settings)
    : settings_(withDefaults(std::move(settings))),
      clock_(settings_.Clock ? *settings_.Clock : ScrobblerClock::system()),
      ApiKey(pApiKey),
      ApiSecret(pApiSecret),
      IDHttp(std::make_unique<THttpClient>()) {
    // ReadSettings fills the session key and the history before startScrobbling runs, so plays
    // left from an earlier run are sent at once when there is a key.
    ReadSettings();
    startScrobbling();
}

TScrobbler::~TScrobbler() {
    HookScope hourglass(settings_.ShowHourglass);
    // Each worker is asked to stop and then waited for. A worker in a pause ends at once; one in a
    // request finishes that request. Only after both are gone does SaveSettings write the history,
    // which no worker can change any more.
    for (TScrobblerWorker* worker : {static_cast<TScrobblerWorker*>(SubmitNowPlaying.get()),
                                     static_cast<TScrobblerWorker*>(SubmitScrobbler.get())}) {
        if (!worker) continue;
        worker->requestStop();
        worker->wait();
    }
    SubmitNowPlaying.reset();
    SubmitScrobbler.reset();
    SaveSettings();
}

QList<TScrobblerData> TScrobbler::PlayHistory() const {
    // Returns a copy taken under the lock, so the caller's list does not change when a worker
    // removes a sent play.
    std::lock_guard lock(sharedLock_);
    return FPlayHistory;
}

QByteArray TScrobbler::sessionKey() const {
    std::lock_guard lock(sharedLock_);
    return SessionKey;
}

bool TScrobbler::sending() const {
    std::lock_guard lock(sharedLock_);
    return scrobbling_;
}

void TScrobbler::Play(const TScrobblerData& track) {
    // Authenticate runs first, so a key obtained in the dialogue is already in the account handed
    // to the now-playing worker.
    Authenticate();
    // A worker still announcing the previous track is stopped and waited for, so at most one runs
    // at a time.
    if (SubmitNowPlaying) {
        SubmitNowPlaying->requestStop();
        SubmitNowPlaying->wait();
        SubmitNowPlaying.reset();
    }
    StartTimeUTC = clock_.now().toUTC();
    StartTimeLocal = StartTimeUTC.toLocalTime();
    PlayAmount = 0;
    Paused = false;
    FScrobblerData = track;
    // Stop sets FStartTime from StartTimeUTC, so any value the caller passed is dropped.
    FScrobblerData.FStartTime = 0;
    // The seconds are counted even when inactive or when FTrackID is -1. Only the announcement
    // here, and the history entry in Stop, are skipped.
    if (!FActive || FScrobblerData.FTrackID == -1) return;
    SubmitNowPlaying = std::make_unique<TSubmitNowPlaying>(account(), FScrobblerData);
    SubmitNowPlaying->start();
    log(QStringLiteral("SubmitNowPlaying: ") + FScrobblerData.FTitle + u'/' +
        FScrobblerData.FArtist);
}

void TScrobbler::Pause() {
    // Pausing twice adds the seconds only once, because Paused guards addPlayedSeconds.
    if (!Paused) addPlayedSeconds();
    Paused = true;
    log(QStringLiteral("Paused"));
}

void TScrobbler::Resume() {
    // Restarting StartTimeLocal keeps the paused time out of PlayAmount.
    StartTimeLocal = clock_.now().toLocalTime();
    Paused = false;
    log(QStringLiteral("Resumed"));
}

void TScrobbler::Stop() {
    // A stop while paused adds nothing: the pause already counted the seconds played.
    if (!Paused) addPlayedSeconds();
    Paused = true;
    log(QStringLiteral("Stopped"));
    const qint32 duration = FScrobblerData.FDuration;
    // For a 200-second track, 101 seconds count (101 > 100 and 200 > 30). For a 600-second track,
    // 241 seconds count although that is less than half. A track of 30 seconds or less counts only
    // after more than 240 seconds.
    const bool counted = PlayAmount > kAlwaysCountedSeconds ||
                         (PlayAmount > duration / 2 && duration > kShortestCountedTrack);
    if (!counted || !FActive || FScrobblerData.FTrackID == -1) return;

    TScrobblerData play = FScrobblerData;
    // Rounds to the nearest second: 10,499 ms gives 10 and 10,500 ms gives 11.
    play.FStartTime = qint32((StartTimeUTC.toMSecsSinceEpoch() + 500) / 1000);
    {
        // The append and the cache write share one lock, so the file is rewritten with the play
        // before a worker can take it.
        std::lock_guard lock(sharedLock_);
        FPlayHistory.append(play);
        writeCacheLocked();
    }
    // While a worker runs, it reaches this play itself; startScrobbling then returns false and
    // nothing is logged.
    if (startScrobbling()) log(QStringLiteral("Stopped - SubmitScrobbler"));
}

void TScrobbler::addPlayedSeconds() {
    // StartTimeLocal is invalid before the first Play, so a Pause or Stop before then adds
    // nothing. secsTo counts whole seconds between the two instants, whatever their time zones.
    if (StartTimeLocal.isValid()) PlayAmount += qint32(StartTimeLocal.secsTo(clock_.now()));
}

bool TScrobbler::startScrobbling() {
    {
        std::lock_guard lock(sharedLock_);
        if (scrobbling_) return false;  // the running worker reaches every play
        // Too-old plays leave before the empty check, so a history holding only such plays starts
        // no worker.
        rejectTooOldLocked();
        if (FPlayHistory.isEmpty()) return false;
        if (SessionKey.isEmpty()) {
            log(QStringLiteral("Not authorised: %1 play(s) kept until scrobbling is enabled")
                    .arg(FPlayHistory.size()));
            return false;
        }
        // scrobbling_ is set under the same lock as the checks, so two calls cannot both start a
        // worker. A worker that finds the history empty clears it under this lock.
        scrobbling_ = true;
    }
    if (SubmitScrobbler) SubmitScrobbler->wait();  // its run has ended: it is ending
    // account() reads the session key again here, so the worker signs with the key that is current
    // when it starts.
    SubmitScrobbler = std::make_unique<TSubmitScrobbler>(*this, account());
    SubmitScrobbler->start();
    return true;
}

TLastFmAccount TScrobbler::account() const {
    // A worker receives this copy and reads nothing further from the scrobbler to sign its calls.
    return {QUrl(settings_.Endpoint), ApiKey, ApiSecret, sessionKey()};
}

// --- Authorisation --------------------------------------------------------------------

void TScrobbler::Authenticate() {
    // Authenticated is set before any dialogue, so a cancel or a failure at any step is not
    // offered again for the life of this scrobbler. A key later cleared by revokeSession brings
    // the dialogue back only if it has not been shown yet.
    if (!FActive || !sessionKey().isEmpty() || Authenticated) return;
    Authenticated = true;
    // The main window stays disabled until Authenticate returns by any path, because the scope's
    // destructor then calls the hook with false.
    HookScope disabled(settings_.DisableMainWindow);
    const QString ok = QStringLiteral("OK");
    const QString cancel = QStringLiteral("Cancel");
    if (!ShowSMD(2, 0, ok, cancel, boldHeading(),
                 QStringLiteral("To enable scrobbling you need to grant QORaudioPlayer "
                                "permission to access your Last.fm account.")))
        return;
    {
        HookScope hourglass(settings_.ShowHourglass);
        // The hourglass shows only while the request waits, not while dialogues are open.
        Token = GetToken();
    }
    if (Token.isEmpty()) {
        ShowSMD(1, 0, ok, {}, boldHeading(),
                QStringLiteral("Failed to get token.<BR>") + kPlayedSongsCached);
        return;
    }
    if (!ShowSMD(2, 0, ok, cancel, boldHeading(),
                 QStringLiteral("When you click OK your web browser will open. Log into your "
                                "Last.fm account (or set up a new account), then click \"Yes, "
                                "allow access\".")))
        return;
    // The page gets the token fetched above, and GetSession later exchanges that same token for
    // the key.
    const QString url = settings_.AuthPage + QStringLiteral("?api_key=") +
                        QString::fromLatin1(ApiKey) + QStringLiteral("&token=") +
                        QString::fromLatin1(Token);
    QString errorText;
    if (!ShellOpen(QStringLiteral("open"), url, errorText)) {
        ShowSMD(3, 0, QStringLiteral("Continue"), {},
                QStringLiteral("Error opening \"") + url + QStringLiteral("\"."), errorText);
        return;
    }
    if (!ShowSMD(2, 0, ok, cancel, boldHeading(),
                 QStringLiteral("When you have authorized QORaudioPlayer in your web browser, "
                                "click OK to continue.<BR>Note: Do not click OK before you have "
                                "clicked \"Yes, allow access\" in your web browser.")))
        return;
    QByteArray key;
    {
        HookScope hourglass(settings_.ShowHourglass);
        key = GetSession(Token);
    }
    // An empty key leaves SessionKey unchanged, so plays keep accumulating in the history.
    if (key.isEmpty()) {
        ShowSMD2(kHeading, QStringLiteral("Failed to get session key.<BR>") + kPlayedSongsCached);
        return;
    }
    {
        std::lock_guard lock(sharedLock_);
        // Set under the lock because revokeSession may compare and clear the key from the worker
        // thread.
        SessionKey = key;
    }
    ShowSMD2(kHeading, QStringLiteral("Scrobbling is enabled."));
    startScrobbling();  // the plays kept meanwhile
}

QByteArray TScrobbler::GetToken() {
    // The signature is the hex MD5 of the parameter names and values run together in alphabetical
    // order of the names, with the secret appended; GetSession adds token in the same way.
    const QByteArray signature =
        md5Hex("api_key" + ApiKey + "method" + "auth.gettoken" + ApiSecret);
    QUrl url(settings_.Endpoint);
    url.setQuery(
        QString::fromLatin1("method=auth.gettoken&api_key=" + ApiKey + "&api_sig=" + signature));
    try {
        // Any exception from the request is shown and becomes an empty token, which Authenticate
        // reports as a failure.
        const QString response = QString::fromUtf8(IDHttp->Get(url));
        return TextBetween(response, QStringLiteral("<token>"), QStringLiteral("</token>"))
            .toUtf8();
    } catch (const std::exception& error) {
        ShowMsgError(error, QStringLiteral("GetToken"));
        return {};
    }
}

QByteArray TScrobbler::GetSession(const QByteArray& token) {
    const QByteArray signature =
        md5Hex("api_key" + ApiKey + "method" + "auth.getsession" + "token" + token + ApiSecret);
    QUrl url(settings_.Endpoint);
    url.setQuery(QString::fromLatin1("method=auth.getsession&api_key=" + ApiKey +
                                     "&token=" + token + "&api_sig=" + signature));
    try {
        const QString response = QString::fromUtf8(IDHttp->Get(url));
        return TextBetween(response, QStringLiteral("<key>"), QStringLiteral("</key>")).toUtf8();
    } catch (const std::exception& error) {
        ShowMsgError(error, QStringLiteral("GetSession"));
        return {};
    }
}

// --- Session key and play history -----------------------------------------------------

void TScrobbler::ReadSettings() {
    // Both reads share one try, so a failure in readSessionKey skips readCache. The error is
    // shown, and the scrobbler goes on with whatever was read.
    try {
        readSessionKey();
        readCache();
    } catch (const std::exception& error) {
        ShowMsgError(error, QStringLiteral("Read Settings"));
    }
}

void TScrobbler::readSessionKey() {
    const platform::IniStore store(settings_.SessionFile, false);
    const QString stored = store.readString({}, kSessionKeyName);
    if (stored.isEmpty()) return;
    std::lock_guard lock(sharedLock_);
    // The file holds the scrambled text, as SaveSettings writes it through ScrambleText; the key
    // is the unscrambled form.
    SessionKey = UnscrambleText(stored).toLatin1();
}

void TScrobbler::readCache() {
    if (!QFile::exists(settings_.CacheFile)) return;
    std::lock_guard lock(sharedLock_);
    try {
        ReadScrobbleCache(settings_.CacheFile, FPlayHistory, FRejected);
    } catch (const std::exception&) {
        // The file is renamed before the rethrow, so a later write creates a new cache instead of
        // replacing the plays the unreadable one may hold. Plays read before the fault stay in the
        // history.
        keepUnreadableCache(settings_.CacheFile);
        throw;
    }
}

void TScrobbler::SaveSettings() {
    try {
        // sessionKey takes sharedLock_ itself, so the lock is taken only later, for the cache
        // write; std::mutex is not recursive, and taking it here would block.
        const QByteArray key = sessionKey();
        if (!key.isEmpty()) {
            platform::IniStore store(settings_.SessionFile);
            if (!store.writeString({}, kSessionKeyName, ScrambleText(QString::fromLatin1(key))))
                throw std::runtime_error(settings_.SessionFile.toStdString() +
                                         ": cannot be written");
        } else {
            forgetSessionKey(settings_.SessionFile);
        }
        std::lock_guard lock(sharedLock_);
        // With an empty history and no rejected plays, this removes the cache file.
        WriteScrobbleCache(settings_.CacheFile, FPlayHistory, FRejected);
    } catch (const std::exception& error) {
        ShowMsgError(error, QStringLiteral("Save Settings"));
    }
}

void TScrobbler::writeCacheLocked() {
    try {
        // A failed write is only logged. The plays stay in memory, and the next write, at the
        // latest in SaveSettings, tries again with all of them.
        WriteScrobbleCache(settings_.CacheFile, FPlayHistory, FRejected);
    } catch (const std::exception& error) {
        log(QStringLiteral("Cache not written: ") + QString::fromUtf8(error.what()));
    }
}

void TScrobbler::rejectLocked(qsizetype index, const QString& reason) {
    // takeAt shifts the later plays down by one index.
    const TScrobblerData play = FPlayHistory.takeAt(index);
    log(QStringLiteral("track.Scrobble rejected %1\r\n%2\r\n(Kept with the rejected plays.)")
            .arg(reason, play.DisplayTitle()));
    FRejected.append({play, reason});
}

void TScrobbler::rejectTooOldLocked() {
    // oldest is now minus 1,209,600 seconds; a play that started even one second earlier moves to
    // the rejected plays.
    const qint64 oldest = clock_.now().toSecsSinceEpoch() - kOldestAcceptedSeconds;
    const qsizetype rejectedBefore = FRejected.size();
    // The index advances only when the play stays, because a removal brings the next play to the
    // same index.
    for (qsizetype index = 0; index < FPlayHistory.size();) {
        if (FPlayHistory.at(index).FStartTime < oldest)
            rejectLocked(index, QStringLiteral("older than 14 days"));
        else
            ++index;
    }
    // The cache is rewritten only when at least one play moved.
    if (FRejected.size() != rejectedBefore) writeCacheLocked();
}

// --- For the scrobbling worker --------------------------------------------------------

std::optional<TScrobblerData> TScrobbler::nextToSend() {
    std::lock_guard lock(sharedLock_);
    // The first play is copied and stays in the history until removeSent or rejectSent, so a crash
    // during the request keeps it.
    if (!FPlayHistory.isEmpty()) return FPlayHistory.first();
    // scrobbling_ is cleared under the same lock as the empty check, so a play appended afterwards
    // finds no worker, and Stop starts one.
    scrobbling_ = false;
    return std::nullopt;
}

void TScrobbler::removeSent() {
    std::lock_guard lock(sharedLock_);
    // This is the play nextToSend returned, because the main thread only appends while a worker
    // runs.
    FPlayHistory.removeFirst();
    writeCacheLocked();
}

void TScrobbler::rejectSent(const QString& reason) {
    std::lock_guard lock(sharedLock_);
    rejectLocked(0, reason);
    writeCacheLocked();
}

void TScrobbler::endSending() {
    std::lock_guard lock(sharedLock_);
    scrobbling_ = false;
}

void TScrobbler::revokeSession(const QByteArray& refusedKey) {
    std::lock_guard lock(sharedLock_);
    scrobbling_ = false;
    // A key that Authenticate set after the worker started differs from refusedKey and is kept.
    if (SessionKey != refusedKey) return;
    SessionKey.clear();
    log(
        QStringLiteral("Session key refused by Last.fm and cleared: plays are kept until "
                       "scrobbling is enabled again"));
}
