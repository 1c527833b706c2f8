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

QString q(const char* text) { return QString::fromUtf8(text); }

class ManualClock : public ScrobblerClock {
public:
    QDateTime now() const override { return now_; }
    void advance(int seconds) { now_ = now_.addSecs(seconds); }

private:
    QDateTime now_ = QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0, 600), Qt::UTC);
};

// Stands in for the user's browser: records the pages the program opens.
class Browser : public QObject {
    Q_OBJECT
public:
    Browser() { QDesktopServices::setUrlHandler(q("http"), this, "open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(q("http")); }
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url.toString(QUrl::FullyEncoded)); }
    QStringList opened;
};

// Waits for what a worker thread does; false when it never happens.
bool eventually(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
    return true;
}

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

TScrobblerData cached(const QString& title, qint32 startTime) {
    TScrobblerData data = track(200);
    data.FTitle = title;
    data.FStartTime = startTime;
    return data;
}

class ScrobblerTest : public ::testing::Test {
protected:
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

    static QList<TScrobblerData> cacheOnDisk() {
        QList<TScrobblerData> plays;
        if (QFile::exists(cacheFile())) ReadScrobbleCache(cacheFile(), plays);
        return plays;
    }

    static qsizetype logCount(const char* text) {
        return testenv::readFile(APPinformation.LogFilename).count(text);
    }

    void playFor(TScrobbler& scrobbler, const TScrobblerData& data, int seconds) {
        scrobbler.Play(data);
        clock.advance(seconds);
        scrobbler.Stop();
    }

    std::unique_ptr<ScriptedMessages> messages = std::make_unique<ScriptedMessages>();
    ManualClock clock;
    LastFmServer server;
};

}  // namespace

// --- Request pieces -------------------------------------------------------------------

TEST(LastFmCall, EncodingKeepsOnlyHarmlessPrintableBytes) {
    QString printable;
    for (int c = 32; c <= 127; ++c) printable += QChar(c);
    QStringList params{q("track=") + printable, q("album=Café"), q("x=a=b")};
    EncodeParams(params);
    EXPECT_EQ(params[0],
              q("track=%20!\"%23%24%25%26'()%2A%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
                "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B\\%5D^_`abcdefghijklmnopqrstuvwxyz{|}~\x7F"));
    EXPECT_EQ(params[1], q("album=Caf%C3%A9"));
    EXPECT_EQ(params[2], q("x=a%3Db"));  // only the first "=" separates
}

TEST(LastFmCall, SignatureIsAppendedOverSortedNamesAndValues) {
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

TEST(LastFmCall, SuccessNeedsTheOkMarker) {
    EXPECT_TRUE(IsLastFmSuccess("<?xml?>\n<LFM STATUS=\"OK\"><nowplaying/></lfm>"));
    EXPECT_FALSE(IsLastFmSuccess("<lfm status=\"failed\"><error code=\"9\"/></lfm>"));
    EXPECT_FALSE(IsLastFmSuccess(""));
}

// --- When a play counts ---------------------------------------------------------------

TEST_F(ScrobblerTest, PlayLengthRules) {
    storeSessionKey();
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
        scrobbler.reset();
        const QList<LastFmRequest> sent = server.requests("track.scrobble");
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_TRUE(sent.last().wellFormed);
        // The start, rounded to the nearest second.
        EXPECT_EQ(sent.last().value("timestamp"), QByteArray::number(start.toSecsSinceEpoch() + 1));
        EXPECT_EQ(sent.last().value("duration"), QByteArray::number(c.duration));
    }
    EXPECT_TRUE(cacheOnDisk().isEmpty());
}

TEST_F(ScrobblerTest, PausedTimeDoesNotCount) {
    server.setAnswer(LastFmServer::Answer::Failed);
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
    clock.advance(141);
    scrobbler->Stop();  // 241 s heard
    EXPECT_EQ(scrobbler->PlayHistory().size(), 1);
}

TEST_F(ScrobblerTest, TrackWithoutIdIsNeitherAnnouncedNorScrobbled) {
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
    EXPECT_EQ(nowPlaying[0].rawParams.left(nowPlaying[0].rawParams.indexOf("&api_sig=")),
              "method=track.updateNowPlaying&track=Rock%20%26%20Roll%C3%A9%20Blues"
              "&artist=Nina%20Simone&album=Pastel%20Blues&albumArtist=Nina%20Simone"
              "&duration=300&api_key=" +
                  LastFmServer::kApiKey + "&sk=" + LastFmServer::kSessionKey);
}

TEST_F(ScrobblerTest, FailedNowPlayingIsTriedThreeTimesAndLogged) {
    storeSessionKey();
    server.setAnswer(LastFmServer::Answer::Failed);
    {
        auto scrobbler = makeScrobbler();
        scrobbler->Play(track(300));
        ASSERT_TRUE(server.waitForRequests("track.updateNowPlaying", 3));
    }
    EXPECT_EQ(server.requests("track.updateNowPlaying").size(), 3);
    for (const char* line :
         {"track.UpdateNowPlaying failed (1) \"Unknown error\"\r\nNina Simone-Sinnerman",
          "track.UpdateNowPlaying failed (2) \"Unknown error\"",
          "track.UpdateNowPlaying failed (3) \"Unknown error\""})
        EXPECT_EQ(logCount(line), 1) << line;
}

// --- The play history and its cache ---------------------------------------------------

TEST_F(ScrobblerTest, CachedPlaysStayWhileLastFmCannotBeReached) {
    const QList<TScrobblerData> plays{cached(q("One"), 1700000001), cached(q("Two"), 1700000002),
                                      cached(q("Three"), 1700000003)};
    WriteScrobbleCache(cacheFile(), plays);
    server.close();
    {
        auto scrobbler = makeScrobbler();
        ASSERT_TRUE(eventually([] { return logCount("track.Scrobble failed \"") == 3; }));
    }
    EXPECT_EQ(logCount("track.Scrobble failed \""), 3);
    EXPECT_EQ(logCount("\r\nNina Simone-Two\r\n(Will be submitted later.)"), 1);
    EXPECT_EQ(cacheOnDisk(), plays);
}

TEST_F(ScrobblerTest, CacheFileLayout) {
    server.setAnswer(LastFmServer::Answer::Failed);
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
    testenv::writeFile(cacheFile(),
                       "<?xml version=\"1.0\"?><songs><song><title>Only</title></song>"
                       "<song><artist>A</artist><trackno>3</trackno></song></songs>");
    QList<TScrobblerData> plays;
    ReadScrobbleCache(cacheFile(), plays);
    ASSERT_EQ(plays.size(), 2);
    EXPECT_EQ(plays[0].FTitle, q("Only"));
    EXPECT_EQ(plays[0].FTrackID, 0);
    EXPECT_EQ(plays[1].FArtist, q("A"));
    EXPECT_EQ(plays[1].FTrackNo, 3);
    EXPECT_TRUE(plays[1].FTitle.isEmpty());
}

TEST_F(ScrobblerTest, AcceptedPlaysLeaveTheCacheAtOnce) {
    storeSessionKey();
    WriteScrobbleCache(cacheFile(), {cached(q("One"), 1700000001), cached(q("Two"), 1700000002)});
    server.setAnswer(LastFmServer::Answer::Ok, 300);
    auto scrobbler = makeScrobbler();
    ASSERT_TRUE(server.waitForRequests("track.scrobble", 2));
    const QList<TScrobblerData> left = cacheOnDisk();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].FTitle, q("Two"));
    ASSERT_TRUE(eventually([&] { return scrobbler->PlayHistory().isEmpty(); }));
    EXPECT_FALSE(QFile::exists(cacheFile()));  // while the scrobbler still runs
}

TEST_F(ScrobblerTest, PlayCountedWhileSendingIsSentByTheSameWorker) {
    storeSessionKey();
    server.setAnswer(LastFmServer::Answer::Ok, 500);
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
    EXPECT_EQ(logCount("Stopped - SubmitScrobbler"), 1);
}

TEST_F(ScrobblerTest, UnreadableCacheIsKeptAside) {
    server.setAnswer(LastFmServer::Answer::Failed);
    const QByteArray broken =
        "<?xml version=\"1.0\"?>\n<songs><song><title>Kept</title><starttime>5</starttime>"
        "</song><song><title>Cut";
    testenv::writeFile(cacheFile(), broken);
    {
        auto scrobbler = makeScrobbler();
        ASSERT_EQ(messages->shown.size(), 1);
        EXPECT_TRUE(messages->shown[0].body.contains(q("Read Settings")));
        EXPECT_EQ(scrobbler->PlayHistory().size(), 1);
    }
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
    WriteScrobbleCache(cacheFile(), {cached(q("One"), 1700000001), cached(q("Two"), 1700000002),
                                     cached(q("Three"), 1700000003)});
    server.setAnswer(LastFmServer::Answer::Ok, 1500);
    {
        auto scrobbler = makeScrobbler();
        ASSERT_TRUE(server.waitForRequests("track.scrobble", 1));
    }
    ASSERT_EQ(server.requests("track.scrobble").size(), 1);
    EXPECT_EQ(server.requests("track.scrobble")[0].value("track"), "One");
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
    while (!said.contains("counted") && player.state() == QProcess::Running)
        if (player.waitForReadyRead(60000)) said += player.readAllStandardOutput();
    ASSERT_TRUE(said.contains("counted")) << player.readAllStandardError().constData();
    player.kill();  // SIGKILL: no shut-down of any kind
    player.waitForFinished();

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
    EXPECT_EQ(sent[0].value("timestamp"), QByteArray::number(left[0].FStartTime));
    EXPECT_FALSE(QFile::exists(cacheFile()));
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
    EXPECT_EQ(messages->shown.size(), 1);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(QFile::exists(sessionFile()));
}

TEST_F(ScrobblerTest, WindowsAreAskedToWaitAroundTheDialogueAndTheEnd) {
    Browser browser;
    const struct {
        QList<int> answers;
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
        auto record = [this, &calls](const char* hook) {
            return [this, &calls, hook](bool on) {
                calls.append(q(hook) + (on ? q(" on ") : q(" off ")) +
                             QString::number(messages->shown.size()));
            };
        };
        TScrobblerSettings settings;
        settings.DisableMainWindow = record("window");
        settings.ShowHourglass = record("hourglass");
        makeScrobbler(settings)->Play(track(300));
        EXPECT_EQ(calls, c.calls);
        QFile::remove(sessionFile());
    }
}

TEST_F(ScrobblerTest, UnreachableServiceEndsTheDialogueWithAMessage) {
    server.close();
    auto scrobbler = makeScrobbler();
    scrobbler->Play(track(300));
    ASSERT_EQ(messages->shown.size(), 3);
    EXPECT_TRUE(messages->shown[1].body.contains(q("GetToken")));
    EXPECT_TRUE(messages->shown[2].body.contains(
        q("Failed to get token.<BR>Played songs will be chached and submitted later.")));
    EXPECT_TRUE(scrobbler->sessionKey().isEmpty());
}

#include "scrobbler_test.moc"
