// The Last.fm account of one's own in the scrobbler's session file.
#include "scrobbler/lastfm_api_keys.h"

#include "platform/ini_store.h"
#include "scrobbler/scrobbler.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// The key and the secret are two different 32-character values, so each assertion can tell which
// value ended up in ApiKey and which in ApiSecret.
const QByteArray kOwnKey = "0123456789abcdef0123456789abcdef";
const QByteArray kOwnSecret = "fedcba9876543210fedcba9876543210";

QString sessionFile() { return testenv::configFolder() + QStringLiteral("/Scrobbler.ini"); }

}  // namespace

// The own pair is used only when both values are non-empty inside the LastFm section, with section
// and key names matched in any case. In every other case both values fall back to the defaults
// together, never one own value beside one default.
TEST(LastFmApiKeys, SessionFileNamesTheAccountOnlyWithBothValues) {
    struct Case {
        const char* name;
        QByteArray file;  // empty: no file
        bool own;
    };
    const QList<Case> cases = {
        {"no file", {}, false},
        {"both", "[LastFm]\nApiKey=" + kOwnKey + "\nApiSecret=" + kOwnSecret + "\n", true},
        {"section and keys in other case",
         "[lastfm]\napikey=" + kOwnKey + "\nAPISECRET=" + kOwnSecret + "\n", true},
        {"beside a session key",
         "SessionKey=abc\n[LastFm]\nApiKey=" + kOwnKey + "\nApiSecret=" + kOwnSecret + "\n", true},
        {"key only", "[LastFm]\nApiKey=" + kOwnKey + "\n", false},
        {"empty secret", "[LastFm]\nApiKey=" + kOwnKey + "\nApiSecret=\n", false},
        {"values outside the section", "ApiKey=" + kOwnKey + "\nApiSecret=" + kOwnSecret + "\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first means a case without a file never sees the file written by the
        // case before it.
        QFile::remove(sessionFile());
        if (!c.file.isEmpty()) testenv::writeFile(sessionFile(), c.file);
        ASSERT_EQ(DefaultScrobblerSessionFile(), sessionFile());
        const TLastFmApiKeys keys = ReadLastFmApiKeys(DefaultScrobblerSessionFile());
        EXPECT_EQ(keys.ApiKey, c.own ? kOwnKey : DefaultLastFmApiKey());
        EXPECT_EQ(keys.ApiSecret, c.own ? kOwnSecret : DefaultLastFmApiSecret());
    }
}

// A run that ends without a session key forgets the key, not the account of one's own.
TEST(LastFmApiKeys, OwnAccountOutlivesARunWithoutSessionKey) {
    platform::IniStore store(sessionFile());
    store.writeString(QStringLiteral("LastFm"), QStringLiteral("ApiKey"), QString(kOwnKey));
    store.writeString(QStringLiteral("LastFm"), QStringLiteral("ApiSecret"), QString(kOwnSecret));
    {
        TScrobblerSettings settings;
        settings.Endpoint = QStringLiteral("http://127.0.0.1:9/2.0/");
        settings.CacheFile = testenv::path(QStringLiteral("ScrobbleCache.xml"));
        settings.SessionFile = sessionFile();
        TScrobbler scrobbler(kOwnKey, kOwnSecret, settings);
        EXPECT_TRUE(scrobbler.sessionKey().isEmpty());
    }
    EXPECT_EQ(ReadLastFmApiKeys(sessionFile()).ApiKey, kOwnKey);
    EXPECT_EQ(ReadLastFmApiKeys(sessionFile()).ApiSecret, kOwnSecret);
}
