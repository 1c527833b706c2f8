#include "scrobbler/scrobbler.h"

#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "platform/ini_store.h"
#include "scrobbler/scrobble_cache.h"
#include "tests/support/lastfm_server.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"

#include <functional>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Reads the literal as UTF-8, so text such as "Café" or "Ünder" arrives intact.
QString q(const char* text) { return QString::fromUtf8(text); }

// Time moves only when advance is called, so the time between Play and Stop is exactly the seconds
// passed in.
class ManualClock : public ScrobblerClock {
public:
    QDateTime now() const override { return now_; }
    void advance(int seconds) { now_ = now_.addSecs(seconds); }

private:
    // The start is 600 ms past 12:00:00. toSecsSinceEpoch truncates, but the scrobbler rounds to
    // the nearest second, which is why the expected timestamps are start seconds + 1 (…600 becomes
    // …601 in the cache layout).
    QDateTime now_ = QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0, 600), Qt::UTC);
};

// Stands in for the user's browser: records the pages the program opens.
class Browser : public QObject {
    Q_OBJECT
public:
    // Registering a handler for the http scheme sends http URLs that QDesktopServices::openUrl is
    // given to open() instead of a real browser. Qt calls the handler by its method name, which is
    // why open is Q_INVOKABLE. The destructor unregisters the handler so that later tests are not
    // routed here.
    Browser() { QDesktopServices::setUrlHandler(q("http"), this, "open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(q("http")); }
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url.toString(QUrl::FullyEncoded)); }
    QStringList opened;
};

// Two requests of one worker are a second apart or more, as the stand-in saw them arrive.
void expectSpacedBySeconds(const QList<LastFmRequest>& requests) {
    // Each request is compared with the one before it, so a list with fewer than two requests
    // passes without a check.
    for (qsizetype i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i].arrivedMs - requests[i - 1].arrivedMs, 1000) << "request " << i;
}

// Waits for what a worker thread does; false when it never happens.
bool eventually(const std::function<bool()>& condition) {
    // Polls every 5 ms. The 60 s limit is reached only when the condition never becomes true.
    QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
    return true;
}

// By default the track has id 17 and track number 9. Tests pass id -1 for a track that is neither
// announced nor scrobbled, and track number 0 for one whose trackNumber is left out of requests.
TScrobblerData track(int duration, int trackId = 17, int trackNo = 9) {
    TScrobblerData data;
    data.FAlbumArtist = q("Nina Simone");
    data.FAlbumTitle = q("Pastel Blues");
    data.FArtist = q("Nina Simone");
    data.FDuration = duration;
    data.FTitle = q("Sinnerman");
    data.FTrackID = trackId;
    data.FTrackNo = trackNo;
    return data;
}

// A day before the test clock's start: Last.fm still takes plays of then.
constexpr qint32 kYesterday = 1773403200;
// Seconds in a day, used to build the 14-day age limit checked in
// PlaysTooOldForLastFmAreRejectedUnsent.
constexpr qint32 kDay = 24 * 3600;

// Builds a 200-second play with the start time set directly. It is used to seed the cache file, so
// it never goes through Play and Stop.
TScrobblerData cached(const QString& title, qint32 startTime) {
    TScrobblerData data = track(200);
    data.FTitle = title;
    data.FStartTime = startTime;
    return data;
}

class ScrobblerTest : public ::testing::Test {
protected:
    // The cache file and the log live under APPinformation.Data. Logging is turned on so that
    // logCount has lines to find, and TearDown turns it off again.
    void SetUp() override {
        APPinformation.Data = testenv::documentsFolder() + q("/QORdatafiles/QORaudioPlayer/");
        QDir().mkpath(APPinformation.Data);
        APPinformation.LogFilename = APPinformation.Data + q("QORlogfile.txt");
        LogMode = true;
    }
    void TearDown() override { LogMode = false; }

    std::unique_ptr<TScrobbler> makeScrobbler(TScrobblerSettings settings = {}) {
        settings.Endpoint = server.endpoint();
        settings.AuthPage = server.authPage();
        settings.Clock = &clock;
        return std::make_unique<TScrobbler>(LastFmServer::kApiKey, LastFmServer::kApiSecret,
                                            settings);
    }

    // The old script is destroyed before the new one is made. Each int answers the next dialogue:
    // {1} picks Cancel, the second of the OK/Cancel buttons. An empty list lets the whole
    // authorisation go through, which the tests at 711 and 795 rely on.
    void answer(QList<int> answers) {
        messages.reset();
        messages = std::make_unique<ScriptedMessages>(std::move(answers));
    }

    static QString sessionFile() { return testenv::configFolder() + q("/Scrobbler.ini"); }
    static QString cacheFile() { return APPinformation.Data + q("ScrobbleCache.xml"); }

    static void storeSessionKey() {
        platform::IniStore(sessionFile())
            .writeString({}, q("SessionKey"),
                         ScrambleText(QString::fromLatin1(LastFmServer::kSessionKey)));
    }

    // Both helpers read the whole cache and return one half of it. A missing file reads as an
    // empty list, so an empty result also covers the case where the cache has been deleted.
    static QList<TScrobblerData> cacheOnDisk() {
        QList<TScrobblerData> plays;
        QList<TRejectedPlay> rejected;
        if (QFile::exists(cacheFile())) ReadScrobbleCache(cacheFile(), plays, rejected);
        return plays;
    }

    static QList<TRejectedPlay> rejectedOnDisk() {
        QList<TScrobblerData> plays;
        QList<TRejectedPlay> rejected;
        if (QFile::exists(cacheFile())) ReadScrobbleCache(cacheFile(), plays, rejected);
        return rejected;
    }

    // Counts exact byte matches in the whole log. Log entries span lines joined by \r\n, so tests
    // match text that runs over several lines.
    static qsizetype logCount(const QByteArray& text) {
        return testenv::readFile(APPinformation.LogFilename).count(text);
    }

    // Stop comes after exactly the given number of seconds, so that is the time heard.
    void playFor(TScrobbler& scrobbler, const TScrobblerData& data, int seconds) {
        scrobbler.Play(data);
        clock.advance(seconds);
        scrobbler.Stop();
    }

    // Starts with an empty script. answer() replaces it for the tests that need to cancel.
    std::unique_ptr<ScriptedMessages> messages = std::make_unique<ScriptedMessages>();
    ManualClock clock;
    LastFmServer server;
};

}  // namespace

// --- Request pieces -------------------------------------------------------------------

TEST(LastFmCall, EncodingKeepsOnlyHarmlessPrintableBytes) {
    // Covers every byte from 32 through 127, DEL included.
    QString printable;
    for (int c = 32; c <= 127; ++c) printable += QChar(c);
    QStringList params{q("track=") + printable, q("album=Café"), q("x=a=b")};
    EncodeParams(params);
    // Only a fixed set of reserved characters is percent-encoded. Backslash, caret, backquote,
    // braces, bar, tilde and DEL pass through unchanged, and "é" becomes its UTF-8 bytes %C3%A9.
    EXPECT_EQ(params[0],
              q("track=%20!\"%23%24%25%26'()%2A%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
                "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B\\%5D^_`abcdefghijklmnopqrstuvwxyz{|}~\x7F"));
    EXPECT_EQ(params[1], q("album=Caf%C3%A9"));
    EXPECT_EQ(params[2], q("x=a%3Db"));  // only the first "=" separates
}

TEST(LastFmCall, SignatureIsAppendedOverSortedNamesAndValues) {
    // The names are given unsorted. The signature sorts them by byte order ("album" <
    // "albumArtist" < "api_key" < "track"), joins each name to its value with no separator,
    // appends the secret and takes the MD5 hex of the UTF-8 bytes.
    QStringList params{q("track=Café"), q("api_key=k"), q("album=A"), q("albumArtist=B")};
    SignParams(params, "secret");
    ASSERT_EQ(params.size(), 5);
    EXPECT_EQ(params[0], q("track=Café"));  // the list itself keeps its order
    const QByteArray expected =
        QCryptographicHash::hash(QByteArray("albumAalbumArtistBapi_keyktrackCaf\xC3\xA9secret"),
                                 QCryptographicHash::Md5)
            .toHex();
    EXPECT_EQ(params[4], q("api_sig=") + QString::fromLatin1(expected));
}

TEST(LastFmCall, TextBetween) {
    const struct {
        // The opening tag matches in any case (TOKEN). A missing closing tag, an empty element or
        // no tags at all each give an empty string.
        const char *text, *expected;
    } cases[] = {
        {"<lfm status=\"ok\"><TOKEN>abc</token></lfm>", "abc"},
        {"<token>abc", ""},
        {"<token></token>", ""},
        {"no tags", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextBetween(q(c.text), q("<token>"), q("</token>")), q(c.expected)) << c.text;
}

TEST(LastFmCall, AnswersAreRead) {
    using Kind = TLastFmAnswer::Kind;
    // The status attribute and tag names match in any case. An ignored code of 0 gives an empty
    // reason, rendered as "\"\"". Error text is trimmed and &amp; is decoded. A body without an
    // lfm element, or an empty body, gives NoAnswer with "Unknown error" in quotes.
    const struct {
        const char* body;
        Kind status;
        const char* reason;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<LFM STATUS=\"OK\"><nowplaying/></LFM>", Kind::Ok, "\"\""},
        {"<lfm status=\"ok\"><scrobbles accepted=\"1\" ignored=\"0\"><scrobble><ignoredMessage "
         "code=\"0\"></ignoredMessage></scrobble></scrobbles></lfm>",
         Kind::Ok, "\"\""},
        {"<lfm status=\"ok\"><scrobbles accepted=\"0\" ignored=\"1\"><scrobble><ignoredMessage "
         "code=\"3\">Timestamp was too old</ignoredMessage></scrobble></scrobbles></lfm>",
         Kind::Ok, "code 3: Timestamp was too old"},
        {"<lfm status=\"failed\"><error code=\"9\">\n  Invalid session key &amp; "
         "more\n</error></lfm>",
         Kind::Failed, "error 9: Invalid session key & more"},
        {"<html><body>502 Bad Gateway</body></html>", Kind::NoAnswer, "\"Unknown error\""},
        {"", Kind::NoAnswer, "\"Unknown error\""},
    };
    for (const auto& c : cases) {
        const TLastFmAnswer answer = ReadLastFmAnswer(c.body);
        EXPECT_EQ(answer.Status, c.status) << c.body;
        EXPECT_EQ(answer.reason(), q(c.reason)) << c.body;
    }
}

// --- When a play counts ---------------------------------------------------------------

TEST_F(ScrobblerTest, PlayLengthRules) {
    storeSessionKey();
    // The cases fix the thresholds. More than 240 s heard always counts. Otherwise the track must
    // be longer than 30 s and more than half of it must be heard: 31 s with 16 s heard counts, 30
    // s with 16 s does not, and 600 s with 240 s does not.
    const struct {
        int duration, played;
        bool counted;
    } cases[] = {
        {40, 21, true},  {40, 20, false},  {600, 241, true}, {600, 240, false},
        {30, 241, true}, {30, 240, false}, {30, 16, false},  {31, 16, true},
    };
    for (const auto& c : cases) {
        const QDateTime start = clock.now();
        const qsizetype before = server.requests("track.scrobble").size();
        auto scrobbler = makeScrobbler();
        playFor(*scrobbler, track(c.duration), c.played);
        if (!c.counted) {
            EXPECT_TRUE(scrobbler->PlayHistory().isEmpty())
                << c.duration << " s played for " << c.played << " s";
            continue;
        }
        ASSERT_TRUE(server.waitForRequests("track.scrobble", before + 1));
        // Destroying the scrobbler waits for its worker to finish, so the request list is complete
        // when it is read.
        scrobbler.reset();
        const QList<LastFmRequest> sent = server.requests("track.scrobble");
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_TRUE(sent.last().wellFormed);
        // The start, rounded to the nearest second.
        EXPECT_EQ(sent.last().value("timestamp"), QByteArray::number(start.toSecsSinceEpoch() + 1));
        EXPECT_EQ(sent.last().value("duration"), QByteArray::number(c.duration));
    }
    // Every counted play was accepted, so no cache file remains.
    EXPECT_TRUE(cacheOnDisk().isEmpty());
}

TEST_F(ScrobblerTest, PausedTimeDoesNotCount) {
    // Error 16 keeps counted plays, so PlayHistory still holds a counted play when it is checked
    // right after Stop.
    server.setAnswer({.error = 16});
    auto scrobbler = makeScrobbler();
    scrobbler->Play(track(600));
    clock.advance(100);
    scrobbler->Pause();
    clock.advance(1000);
    scrobbler->Stop();  // stopped while paused: 100 s heard
    EXPECT_TRUE(scrobbler->PlayHistory().isEmpty());

    scrobbler->Play(track(600));
    clock.advance(100);
    scrobbler->Pause();
    clock.advance(50);
    scrobbler->Resume();
    // 100 s plus 141 s gives 241 s heard, above 240. The 50 s paused in between are left out.
    clock.advance(141);
    scrobbler->Stop();  // 241 s heard
    EXPECT_EQ(scrobbler->PlayHistory().size(), 1);
}

TEST_F(ScrobblerTest, TrackWithoutIdIsNeitherAnnouncedNorScrobbled) {
    // Even with a session key, the id -1 track sends nothing, neither a now-playing notice nor a
    // scrobble.
    storeSessionKey();
    {
        auto scrobbler = makeScrobbler();
        playFor(*scrobbler, track(600, -1), 500);
        EXPECT_TRUE(scrobbler->PlayHistory().isEmpty());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// --- What Last.fm receives ------------------------------------------------------------

TEST_F(ScrobblerTest, ValuesArriveEncodedAndSignedOverTheirUtf8Text) {
    storeSessionKey();
    TScrobblerData special = track(300, 17, 0);
    special.FTitle = q("Rock & Rollé Blues");
    {
        auto scrobbler = makeScrobbler();
        playFor(*scrobbler, special, 200);
        ASSERT_TRUE(server.waitForRequests("track.updateNowPlaying", 1));
        // Waiting until the first play has left the history keeps the two plays' requests in
        // order.
        ASSERT_TRUE(eventually([&] { return scrobbler->PlayHistory().isEmpty(); }));
        playFor(*scrobbler, track(300), 200);  // a known track number
        ASSERT_TRUE(server.waitForRequests("track.updateNowPlaying", 2));
        ASSERT_TRUE(server.waitForRequests("track.scrobble", 2));
    }
    const QList<LastFmRequest> nowPlaying = server.requests("track.updateNowPlaying");
    const QList<LastFmRequest> scrobbles = server.requests("track.scrobble");
    ASSERT_EQ(nowPlaying.size(), 2);
    ASSERT_EQ(scrobbles.size(), 2);
    for (const LastFmRequest& request : {nowPlaying[0], scrobbles[0]}) {
        EXPECT_TRUE(request.wellFormed) << request.rawParams.constData();
        EXPECT_TRUE(request.rawParams.contains("&track=Rock%20%26%20Roll%C3%A9%20Blues&"));
        EXPECT_EQ(request.value("track"), "Rock & Roll\xC3\xA9 Blues");
        EXPECT_FALSE(request.has("trackNumber"));
        EXPECT_EQ(request.value("sk"), LastFmServer::kSessionKey);
    }
    EXPECT_TRUE(nowPlaying[1].wellFormed);
    EXPECT_EQ(nowPlaying[1].value("trackNumber"), "9");
    EXPECT_EQ(scrobbles[1].value("trackNumber"), "9");
    // Shows the order of the parameters before the signature: method, track, artist, album,
    // albumArtist, duration, api_key and sk. trackNumber is absent because it is 0.
    EXPECT_EQ(nowPlaying[0].rawParams.left(nowPlaying[0].rawParams.indexOf("&api_sig=")),
              "method=track.updateNowPlaying&track=Rock%20%26%20Roll%C3%A9%20Blues"
              "&artist=Nina%20Simone&album=Pastel%20Blues&albumArtist=Nina%20Simone"
              "&duration=300&api_key=" +
                  LastFmServer::kApiKey + "&sk=" + LastFmServer::kSessionKey);
}

TEST_F(ScrobblerTest, FailedNowPlayingIsTriedThreeTimesAndLogged) {
    storeSessionKey();
    // An error with HTTP 503 makes the now-playing notice fail every time. It is tried three
    // times, each try a second or more after the last, and only the first log line carries the
    // artist-title line.
    server.setAnswer({.error = 16, .httpStatus = 503});
    {
        auto scrobbler = makeScrobbler();
        scrobbler->Play(track(300));
        ASSERT_TRUE(server.waitForRequests("track.updateNowPlaying", 3));
    }
    const QList<LastFmRequest> sent = server.requests("track.updateNowPlaying");
    ASSERT_EQ(sent.size(), 3);
    expectSpacedBySeconds(sent);
    const QByteArray reason = "error 16: " + LastFmServer::errorMessage(16);
    for (const QByteArray& line :
         {"track.UpdateNowPlaying failed (1) " + reason + "\r\nNina Simone-Sinnerman",
          "track.UpdateNowPlaying failed (2) " + reason,
          "track.UpdateNowPlaying failed (3) " + reason})
        EXPECT_EQ(logCount(line), 1) << line.constData();
}

// --- The play history and its cache ---------------------------------------------------

TEST_F(ScrobblerTest, CachedPlaysStayWhileLastFmCannotBeReached) {
    storeSessionKey();
    const QList<TScrobblerData> plays{cached(q("One"), kYesterday + 1),
                                      cached(q("Two"), kYesterday + 2),
                                      cached(q("Three"), kYesterday + 3)};
    WriteScrobbleCache(cacheFile(), plays, {});
    server.close();
    {
        auto scrobbler = makeScrobbler();
        // Waits until the worker stops sending. Nothing is asserted before that point.
        ASSERT_TRUE(eventually([&] { return !scrobbler->sending(); }));
    }
    // The first failure ends the run: the next start or counted play tries again.
    EXPECT_EQ(logCount("track.Scrobble failed \""), 1);
    EXPECT_EQ(logCount("\r\nNina Simone-One\r\n(Will be submitted later.)"), 1);
    EXPECT_EQ(cacheOnDisk(), plays);
}

TEST_F(ScrobblerTest, CacheFileLayout) {
    // Error 16 keeps the play, so it is still in the cache file when the file is read.
    server.setAnswer({.error = 16});
    auto scrobbler = makeScrobbler();
    TScrobblerData data = track(245);
    data.FTitle = q("<Ünder & Över>");
    playFor(*scrobbler, data, 241);
    // Written as soon as the play counted, not only at shut-down.
    EXPECT_EQ(QString::fromUtf8(testenv::readFile(cacheFile())),
              q("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<songs>\n"
                "  <song>\n"
                "    <albumartist>Nina Simone</albumartist>\n"
                "    <albumtitle>Pastel Blues</albumtitle>\n"
                "    <artist>Nina Simone</artist>\n"
                "    <duration>245</duration>\n"
                "    <starttime>1773489601</starttime>\n"
                "    <title>&lt;Ünder &amp; Över&gt;</title>\n"
                "    <trackid>17</trackid>\n"
                "    <trackno>9</trackno>\n"
                "  </song>\n"
                "</songs>\n"));
}

TEST_F(ScrobblerTest, MissingSongFieldsReadAsEmpty) {
    // The first song has no id and the second has no title, yet neither is counted as rejected.
    testenv::writeFile(cacheFile(),
                       "<?xml version=\"1.0\"?><songs><song><title>Only</title></song>"
                       "<song><artist>A</artist><trackno>3</trackno></song></songs>");
    QList<TScrobblerData> plays;
    QList<TRejectedPlay> rejected;
    ReadScrobbleCache(cacheFile(), plays, rejected);
    EXPECT_TRUE(rejected.isEmpty());
    ASSERT_EQ(plays.size(), 2);
    EXPECT_EQ(plays[0].FTitle, q("Only"));
    // A missing number reads as 0 and missing text as an empty string.
    EXPECT_EQ(plays[0].FTrackID, 0);
    EXPECT_EQ(plays[1].FArtist, q("A"));
    EXPECT_EQ(plays[1].FTrackNo, 3);
    EXPECT_TRUE(plays[1].FTitle.isEmpty());
}

TEST_F(ScrobblerTest, AcceptedPlaysLeaveTheCacheAtOnce) {
    storeSessionKey();
    WriteScrobbleCache(cacheFile(),
                       {cached(q("One"), kYesterday + 1), cached(q("Two"), kYesterday + 2)}, {});
    // Each answer is delayed by 300 ms, so the cache file can be checked between the two sends.
    server.setAnswer({}, 300);
    auto scrobbler = makeScrobbler();
    ASSERT_TRUE(server.waitForRequests("track.scrobble", 2));
    // When the second request arrives, the accepted first play has already been removed from the
    // file.
    const QList<TScrobblerData> left = cacheOnDisk();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].FTitle, q("Two"));
    ASSERT_TRUE(eventually([&] { return scrobbler->PlayHistory().isEmpty(); }));
    // Once the history is empty, the file is deleted rather than left as an empty list.
    EXPECT_FALSE(QFile::exists(cacheFile()));  // while the scrobbler still runs
}

TEST_F(ScrobblerTest, PlayCountedWhileSendingIsSentByTheSameWorker) {
    storeSessionKey();
    // A 500 ms delay keeps the first scrobble in flight while the second play is counted.
    server.setAnswer({}, 500);
    auto scrobbler = makeScrobbler();
    playFor(*scrobbler, track(100), 60);
    ASSERT_TRUE(server.waitForRequests("track.scrobble", 1));
    TScrobblerData second = track(100);
    second.FTitle = q("Second");
    playFor(*scrobbler, second, 60);  // while the first is still on its way
    ASSERT_TRUE(eventually([&] { return scrobbler->PlayHistory().isEmpty(); }));
    const QList<LastFmRequest> sent = server.requests("track.scrobble");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].value("track"), "Second");
    // The log holds this line exactly once, so both plays went out in one worker run.
    EXPECT_EQ(logCount("Stopped - SubmitScrobbler"), 1);
}

TEST_F(ScrobblerTest, UnreadableCacheIsKeptAside) {
    server.setAnswer({.error = 16});
    // The file breaks off in the middle of the second song. Only the complete first song can be
    // read.
    const QByteArray broken =
        "<?xml version=\"1.0\"?>\n<songs><song><title>Kept</title><starttime>" +
        QByteArray::number(kYesterday) + "</starttime></song><song><title>Cut";
    testenv::writeFile(cacheFile(), broken);
    {
        auto scrobbler = makeScrobbler();
        // One message, mentioning Read Settings, reports the unreadable file during construction.
        ASSERT_EQ(messages->shown.size(), 1);
        EXPECT_TRUE(messages->shown[0].body.contains(q("Read Settings")));
        EXPECT_EQ(scrobbler->PlayHistory().size(), 1);
    }
    // The original bytes are kept unchanged in a file with an .unreadable- suffix, and the
    // rewritten cache holds only the play that could be read.
    const QStringList aside =
        QDir(APPinformation.Data).entryList({q("ScrobbleCache.xml.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testenv::readFile(APPinformation.Data + aside[0]), broken);
    const QList<TScrobblerData> kept = cacheOnDisk();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].FTitle, q("Kept"));
}

TEST_F(ScrobblerTest, ShutDownWaitsForASlowRequestThenKeepsTheRest) {
    storeSessionKey();
    WriteScrobbleCache(cacheFile(),
                       {cached(q("One"), kYesterday + 1), cached(q("Two"), kYesterday + 2),
                        cached(q("Three"), kYesterday + 3)},
                       {});
    // Each answer is delayed by 1.5 s. Destroying the scrobbler waits for the request already sent
    // but starts no further ones.
    server.setAnswer({}, 1500);
    {
        auto scrobbler = makeScrobbler();
        ASSERT_TRUE(server.waitForRequests("track.scrobble", 1));
    }
    ASSERT_EQ(server.requests("track.scrobble").size(), 1);
    EXPECT_EQ(server.requests("track.scrobble")[0].value("track"), "One");
    // One was accepted and removed. The two plays that were never sent stay in the cache, in their
    // order.
    const QList<TScrobblerData> left = cacheOnDisk();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].FTitle, q("Two"));
    EXPECT_EQ(left[1].FTitle, q("Three"));
}

TEST_F(ScrobblerTest, KilledPlayerKeepsItsPlayForTheNextStart) {
    LastFmServer down;
    down.close();
    QProcess player;
    player.start(q(QOR_SCROBBLER_HELPER), {cacheFile(), down.endpoint()});
    ASSERT_TRUE(player.waitForStarted());
    QByteArray said;
    // Reads the helper's output until it prints "counted" or exits, with up to 60 s per read.
    while (!said.contains("counted") && player.state() == QProcess::Running)
        if (player.waitForReadyRead(60000)) said += player.readAllStandardOutput();
    ASSERT_TRUE(said.contains("counted")) << player.readAllStandardError().constData();
    player.kill();  // SIGKILL: no shut-down of any kind
    player.waitForFinished();

    // The play is on disk even though the process was killed, so it was written when it counted.
    const QList<TScrobblerData> left = cacheOnDisk();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].FTitle, q("Crash Course"));

    storeSessionKey();
    {
        auto scrobbler = makeScrobbler();
        ASSERT_TRUE(eventually([&] { return scrobbler->PlayHistory().isEmpty(); }));
    }
    const QList<LastFmRequest> sent = server.requests("track.scrobble");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].wellFormed);
    EXPECT_EQ(sent[0].value("track"), "Crash Course");
    // The scrobble is sent with the start time read back from the cache.
    EXPECT_EQ(sent[0].value("timestamp"), QByteArray::number(left[0].FStartTime));
    EXPECT_FALSE(QFile::exists(cacheFile()));
}

// --- What Last.fm's answers do --------------------------------------------------------

TEST_F(ScrobblerTest, AnswersDecideWhatBecomesOfAPlay) {
    // Kept: the run ends after one request and all three plays stay. KeyCleared does the same and
    // also clears the session key. Rejected moves the play to the rejected list and the run goes
    // on. Ignored drops the play and the run goes on. IgnoredKept keeps the play and ends the run.
    enum Outcome { Kept, KeyCleared, Rejected, Ignored, IgnoredKept };
    const struct {
        LastFmServer::Answer answer;  // to the first of three cached plays
        Outcome outcome;
    } cases[] = {
        {{.error = 11}, Kept},         {{.error = 11, .httpStatus = 503}, Kept},
        {{.error = 16}, Kept},         {{.error = 16, .httpStatus = 500}, Kept},
        {{.error = 29}, Kept},         {{.error = 29, .httpStatus = 429}, Kept},
        {{.error = 9}, KeyCleared},    {{.error = 9, .httpStatus = 403}, KeyCleared},
        {{.error = 6}, Rejected},      {{.error = 6, .httpStatus = 400}, Rejected},
        {{.error = 13}, Rejected},     {{.error = 13, .httpStatus = 403}, Rejected},
        {{.ignored = 1}, Ignored},     {{.ignored = 2}, Ignored},
        {{.ignored = 3}, Ignored},     {{.ignored = 4}, Ignored},
        {{.ignored = 5}, IgnoredKept},
    };
    const QList<TScrobblerData> plays{cached(q("One"), kYesterday + 1),
                                      cached(q("Two"), kYesterday + 2),
                                      cached(q("Three"), kYesterday + 3)};
    for (const auto& c : cases) {
        const int code = c.answer.error ? c.answer.error : c.answer.ignored;
        SCOPED_TRACE(testing::Message() << "code " << code << ", HTTP " << c.answer.httpStatus);
        // When the run ends, one request is sent and the cache stays as it was. Otherwise all
        // three plays are sent and leave the cache.
        const bool runEnds =
            c.outcome == Kept || c.outcome == KeyCleared || c.outcome == IgnoredKept;
        // The log is cleared and the key stored again for each case, so counts belong to this case
        // alone and a key cleared by error 9 does not carry over.
        QFile::remove(APPinformation.LogFilename);
        storeSessionKey();
        WriteScrobbleCache(cacheFile(), plays, {});
        server.setAnswerFor("One", c.answer);
        const qsizetype before = server.requests().size();
        {
            auto scrobbler = makeScrobbler();
            ASSERT_TRUE(eventually([&] { return !scrobbler->sending(); }));
            EXPECT_EQ(scrobbler->sessionKey(),
                      c.outcome == KeyCleared ? QByteArray() : LastFmServer::kSessionKey);
        }
        const QList<LastFmRequest> sent = server.requests().mid(before);
        ASSERT_EQ(sent.size(), runEnds ? 1 : 3);
        expectSpacedBySeconds(sent);
        EXPECT_EQ(cacheOnDisk(), runEnds ? plays : QList<TScrobblerData>());

        const QByteArray reason =
            c.answer.error
                ? "error " + QByteArray::number(code) + ": " + LastFmServer::errorMessage(code)
                : "code " + QByteArray::number(code) + ": " + LastFmServer::ignoredMessage(code);
        const QList<TRejectedPlay> rejected = rejectedOnDisk();
        if (c.outcome == Rejected) {
            ASSERT_EQ(rejected.size(), 1);
            EXPECT_EQ(rejected[0].Play, plays[0]);
            EXPECT_EQ(rejected[0].Reason, QString::fromUtf8(reason));
        } else {
            EXPECT_TRUE(rejected.isEmpty());
        }
        const QByteArray play = "\r\nNina Simone-One";
        const QByteArray line =
            c.outcome == Rejected
                ? "track.Scrobble rejected " + reason + play + "\r\n(Kept with the rejected plays.)"
            : c.outcome == Ignored
                ? "track.Scrobble ignored " + reason + play
                : (c.answer.error ? "track.Scrobble failed " : "track.Scrobble ignored ") + reason +
                      play + "\r\n(Will be submitted later.)";
        EXPECT_EQ(logCount(line), 1) << line.constData();
        EXPECT_EQ(logCount("Session key refused by Last.fm and cleared"),
                  c.outcome == KeyCleared ? 1 : 0);
    }
}

TEST_F(ScrobblerTest, RefusedKeyOffersTheDialogueOnceAndKeepsThePlays) {
    platform::IniStore(sessionFile()).writeString({}, q("SessionKey"), ScrambleText(q("revoked")));
    const QList<TScrobblerData> plays{cached(q("One"), kYesterday + 1),
                                      cached(q("Two"), kYesterday + 2)};
    WriteScrobbleCache(cacheFile(), plays, {});
    answer({1});
    {
        auto scrobbler = makeScrobbler();
        ASSERT_TRUE(eventually([&] { return !scrobbler->sending(); }));
        EXPECT_TRUE(scrobbler->sessionKey().isEmpty());
        scrobbler->Play(track(300));
        scrobbler->Play(track(300));
        // The first Play after the key was cleared offers the dialogue. It is cancelled, and the
        // second Play does not ask again.
        ASSERT_EQ(messages->shown.size(), 1);  // cancelled, and not asked again
        EXPECT_TRUE(messages->shown[0].body.contains(q("To enable scrobbling")));
    }
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(cacheOnDisk(), plays);
    // Clearing the key leaves no session file behind.
    EXPECT_FALSE(QFile::exists(sessionFile()));
}

TEST_F(ScrobblerTest, WithoutAKeyPlaysAreKeptUntilOneIsGranted) {
    Browser browser;
    WriteScrobbleCache(cacheFile(), {cached(q("One"), kYesterday + 1)}, {});
    answer({1});
    {
        auto scrobbler = makeScrobbler();
        playFor(*scrobbler, track(100), 60);
        EXPECT_FALSE(scrobbler->sending());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // The cached play and the newly counted one make 2 plays on disk, with no request sent.
    EXPECT_EQ(cacheOnDisk().size(), 2);
    EXPECT_EQ(logCount("Not authorised: 2 play(s) kept until scrobbling is enabled"), 1);

    answer({});
    auto scrobbler = makeScrobbler();
    // The empty script lets the dialogue get a key during Play, after which both kept plays are
    // sent.
    scrobbler->Play(track(300));  // the dialogue gets a key
    ASSERT_EQ(scrobbler->sessionKey(), LastFmServer::kSessionKey);
    ASSERT_TRUE(eventually([&] { return !scrobbler->sending(); }));
    EXPECT_TRUE(scrobbler->PlayHistory().isEmpty());
    const QList<LastFmRequest> sent = server.requests("track.scrobble");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value("track"), "One");
}

TEST_F(ScrobblerTest, PlaysTooOldForLastFmAreRejectedUnsent) {
    storeSessionKey();
    const qint32 now = qint32(clock.now().toSecsSinceEpoch());
    // A play exactly 14 days old is still sent. One second older is rejected without being sent.
    const TScrobblerData old = cached(q("Old"), now - 14 * kDay - 1);
    WriteScrobbleCache(cacheFile(), {old, cached(q("Recent"), now - 14 * kDay)}, {});
    {
        auto scrobbler = makeScrobbler();
        ASSERT_TRUE(eventually([&] { return !scrobbler->sending(); }));
    }
    const QList<LastFmRequest> sent = server.requests("track.scrobble");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("track"), "Recent");
    EXPECT_EQ(logCount("track.Scrobble rejected older than 14 days\r\nNina Simone-Old\r\n"
                       "(Kept with the rejected plays.)"),
              1);
    // The rejected plays follow the plays (none left here) in an element of their own.
    const QByteArray layout =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<songs>\n"
        "  <rejected>\n"
        "    <song>\n"
        "      <albumartist>Nina Simone</albumartist>\n"
        "      <albumtitle>Pastel Blues</albumtitle>\n"
        "      <artist>Nina Simone</artist>\n"
        "      <duration>200</duration>\n"
        "      <starttime>" +
        QByteArray::number(old.FStartTime) +
        "</starttime>\n"
        "      <title>Old</title>\n"
        "      <trackid>17</trackid>\n"
        "      <trackno>9</trackno>\n"
        "      <reason>older than 14 days</reason>\n"
        "    </song>\n"
        "  </rejected>\n"
        "</songs>\n";
    EXPECT_EQ(QString::fromUtf8(testenv::readFile(cacheFile())), QString::fromUtf8(layout));

    // The next start reads the rejected plays, keeps them and sends nothing.
    makeScrobbler().reset();
    EXPECT_EQ(QString::fromUtf8(testenv::readFile(cacheFile())), QString::fromUtf8(layout));
    EXPECT_EQ(server.requests().size(), 1);
}

// --- Authorisation --------------------------------------------------------------------

TEST_F(ScrobblerTest, AuthorisationDialogueGetsAndKeepsASessionKey) {
    Browser browser;
    {
        auto scrobbler = makeScrobbler();
        scrobbler->Play(track(300));
        EXPECT_EQ(scrobbler->sessionKey(), LastFmServer::kSessionKey);
        ASSERT_EQ(messages->shown.size(), 4);
        EXPECT_TRUE(messages->shown[0].body.contains(
            q("To enable scrobbling you need to grant QORaudioPlayer permission")));
        EXPECT_EQ(messages->shown[0].buttons, QStringList({q("OK"), q("Cancel")}));
        EXPECT_TRUE(messages->shown[1].body.contains(q("When you click OK your web browser")));
        EXPECT_TRUE(messages->shown[2].body.contains(q("When you have authorized")));
        EXPECT_EQ(messages->shown[3].caption, q("Enable Scrobbling"));
        EXPECT_EQ(messages->shown[3].body, q("Scrobbling is enabled."));
        ASSERT_TRUE(server.waitForRequests("track.updateNowPlaying", 1));
    }
    ASSERT_EQ(browser.opened.size(), 1);
    // The browser is opened once, on the authorisation page with the API key and the token as the
    // query.
    EXPECT_EQ(browser.opened[0], server.authPage() + q("?api_key=") +
                                     QString::fromLatin1(LastFmServer::kApiKey) + q("&token=") +
                                     QString::fromLatin1(LastFmServer::kToken));
    for (const LastFmRequest& request : server.requests()) EXPECT_TRUE(request.wellFormed);
    EXPECT_EQ(server.requests("auth.getsession").size(), 1);
    EXPECT_EQ(server.requests("track.updateNowPlaying")[0].value("sk"), LastFmServer::kSessionKey);

    // Kept scrambled, and read back at the next start without asking again.
    const QString stored = platform::IniStore(sessionFile()).readString({}, q("SessionKey"));
    EXPECT_NE(stored, QString::fromLatin1(LastFmServer::kSessionKey));
    EXPECT_EQ(UnscrambleText(stored), QString::fromLatin1(LastFmServer::kSessionKey));
    answer({});
    auto again = makeScrobbler();
    // The stored key is read back at start, so this Play shows no message at all.
    again->Play(track(300));
    EXPECT_TRUE(messages->shown.isEmpty());
    EXPECT_EQ(again->sessionKey(), LastFmServer::kSessionKey);
}

TEST_F(ScrobblerTest, CancelledDialogueIsNotRepeatedInTheSameRun) {
    Browser browser;
    answer({1});
    {
        auto scrobbler = makeScrobbler();
        scrobbler->Play(track(300));
        scrobbler->Play(track(300));
        EXPECT_TRUE(scrobbler->sessionKey().isEmpty());
    }
    // Cancelling ends the dialogue before any request, before the browser opens and before
    // anything is stored.
    EXPECT_EQ(messages->shown.size(), 1);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(QFile::exists(sessionFile()));
}

TEST_F(ScrobblerTest, WindowsAreAskedToWaitAroundTheDialogueAndTheEnd) {
    Browser browser;
    const struct {
        QList<int> answers;
        // The first case is the full dialogue. The window is disabled before the first message,
        // the hourglass wraps the steps after messages 1 and 3, and the window comes back after
        // the fourth. The cancelled case re-enables the window after its one message.
        QStringList calls;  // each hook call, with the number of messages shown by then
    } cases[] = {
        {{},
         {q("window on 0"), q("hourglass on 1"), q("hourglass off 1"), q("hourglass on 3"),
          q("hourglass off 3"), q("window off 4"), q("hourglass on 4"), q("hourglass off 4")}},
        {{1}, {q("window on 0"), q("window off 1"), q("hourglass on 1"), q("hourglass off 1")}},
    };
    for (const auto& c : cases) {
        answer(c.answers);
        QStringList calls;
        // Each hook call records its name, on or off, and how many messages had been shown at that
        // moment.
        auto record = [this, &calls](const char* hook) {
            return [this, &calls, hook](bool on) {
                calls.append(q(hook) + (on ? q(" on ") : q(" off ")) +
                             QString::number(messages->shown.size()));
            };
        };
        TScrobblerSettings settings;
        settings.DisableMainWindow = record("window");
        settings.ShowHourglass = record("hourglass");
        // The temporary scrobbler is destroyed at the end of the statement, so its shut-down calls
        // are recorded before the comparison.
        makeScrobbler(settings)->Play(track(300));
        EXPECT_EQ(calls, c.calls);
        // Removing the key lets the next case start the dialogue again.
        QFile::remove(sessionFile());
    }
}

TEST_F(ScrobblerTest, UnreachableServiceEndsTheDialogueWithAMessage) {
    server.close();
    auto scrobbler = makeScrobbler();
    scrobbler->Play(track(300));
    // The permission question, a message naming GetToken, and a closing message. No key is set.
    ASSERT_EQ(messages->shown.size(), 3);
    EXPECT_TRUE(messages->shown[1].body.contains(q("GetToken")));
    EXPECT_TRUE(messages->shown[2].body.contains(
        q("Failed to get token.<BR>Played songs will be chached and submitted later.")));
    EXPECT_TRUE(scrobbler->sessionKey().isEmpty());
}

#include "scrobbler_test.moc"
