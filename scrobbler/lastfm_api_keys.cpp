/*
 * Locates the scrobbler's session file and reads a per-user Last.fm API key and secret from it,
 * falling back to the built-in pair.
 */
#include "scrobbler/lastfm_api_keys.h"

#include "platform/ini_store.h"
#include "scrobbler/scrobbler.h"

#include <QStandardPaths>

QString DefaultScrobblerSessionFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Scrobbler.ini");
}

TLastFmApiKeys ReadLastFmApiKeys(const QString& sessionFile) {
    const platform::IniStore store(sessionFile, false);
    const QString section = QStringLiteral("LastFm");
    const QString key = store.readString(section, QStringLiteral("ApiKey")).trimmed();
    const QString secret = store.readString(section, QStringLiteral("ApiSecret")).trimmed();
    // Both values are trimmed, so a value of blanks counts as missing, and one missing value
    // discards the other too.
    if (key.isEmpty() || secret.isEmpty()) return {DefaultLastFmApiKey(), DefaultLastFmApiSecret()};
    return {key.toUtf8(), secret.toUtf8()};
}
