#pragma once

#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The pieces of a Last.fm web-service call. A parameter list holds texts "name=value".

// Appends "api_sig=" and the request's signature to params: the MD5, in lowercase hex, of
// every name and UTF-8 value in case-insensitive order followed by the shared secret.
void SignParams(QStringList& params, const QByteArray& apiSecret);
// Percent-encodes the UTF-8 bytes of every value (the text after the first "="). Only the
// bytes 33 to 127 stay as they are, except # $ % & * + , / : ; < = > ? @ [ ].
void EncodeParams(QStringList& params);
// The parameters joined with "&", ready to be sent as a form.
QByteArray FormBody(const QStringList& encodedParams);

// Last.fm's answer to a track call.
struct TLastFmAnswer {
    // Ok and Failed: the body held <lfm status="ok"> or <lfm status="failed">. NoAnswer:
    // no connection, a time-out, or a body without either.
    enum class Kind { Ok, Failed, NoAnswer };
    Kind Status = Kind::NoAnswer;
    // Failed: Last.fm's error code. Ok: the ignoredMessage code of a scrobble Last.fm
    // ignored (1 artist, 2 track, 3 timestamp too old, 4 too new, 5 daily limit), else 0.
    int Code = 0;
    // Last.fm's error or ignored message; for NoAnswer, what went wrong on the way.
    QString Message;

    // No answer, or the service offline (11) or busy (16): asking again soon may work.
    bool serviceDown() const;
    // Worth asking again later: the service down, the rate limit (29), or a scrobble
    // ignored for the daily limit.
    bool tryLater() const;
    // The session key is no longer valid (9).
    bool sessionRevoked() const;
    // As the log shows it: "error 9: Invalid session key", "code 3: Timestamp was too old",
    // or the message alone in double quotes.
    QString reason() const;
};

// Reads the status, the error and an ignored scrobble from an answer's body; element and
// attribute names and the status in any case.
TLastFmAnswer ReadLastFmAnswer(const QByteArray& body);
// The text between the first start (found in any case) and the end after it; empty when
// either is missing.
QString TextBetween(const QString& text, const QString& start, const QString& end);

// An HTTP answer with an error status, and what its body said.
class THttpStatusError : public std::runtime_error {
public:
    THttpStatusError(const QString& statusLine, QByteArray body);
    const QByteArray& body() const { return body_; }

private:
    QByteArray body_;
};

// A blocking HTTP client on Qt Network for the thread that creates it: 20-second time-outs
// and the player's user-agent. Failures throw std::runtime_error with the reason: an HTTP
// error status as THttpStatusError ("HTTP/1.1 403 Forbidden"), no connection or a time-out
// as the network's message.
class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    QByteArray Get(const QUrl& url);
    QByteArray PostForm(const QUrl& url, const QByteArray& body);

private:
    QByteArray finish(QNetworkReply* reply);

    std::unique_ptr<QNetworkAccessManager> manager_;
};

// Posts a signed and encoded track call and reads Last.fm's answer, whatever the HTTP status
// it came with. An answer without a Last.fm status reads as NoAnswer with the HTTP status
// or "Unknown error" as its message.
TLastFmAnswer PostLastFmForm(THttpClient& client, const QUrl& endpoint,
                             const QStringList& encodedParams);
