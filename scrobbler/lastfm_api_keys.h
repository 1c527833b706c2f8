#pragma once

#include <QByteArray>
#include <QString>

// The Last.fm API account the scrobbler signs its calls with.
struct TLastFmApiKeys {
    QByteArray ApiKey;
    QByteArray ApiSecret;
};

// The scrobbler's session file when its settings name none: Scrobbler.ini in the user's
// config folder.
QString DefaultScrobblerSessionFile();

// The account the program was built with (DefaultLastFmApiKey, DefaultLastFmApiSecret), unless
// sessionFile names one of its own: "ApiKey" and "ApiSecret" of section "LastFm", used only
// when both are there and not empty.
TLastFmApiKeys ReadLastFmApiKeys(const QString& sessionFile);
