#pragma once

#include <memory>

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
// A call succeeded when the answer holds <lfm status="ok"> in any case.
bool IsLastFmSuccess(const QByteArray& response);
// The text between the first start (found in any case) and the end after it; empty when
// either is missing.
QString TextBetween(const QString& text, const QString& start, const QString& end);

// A blocking HTTP client on Qt Network for the thread that creates it: 20-second time-outs
// and the player's user-agent. Failures (no connection, time-out, an HTTP error status)
// throw std::runtime_error with the reason.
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

// Posts a signed and encoded track call. On failure reason is the quoted error message,
// or "\"Unknown error\"" when Last.fm did not answer ok.
bool PostLastFmForm(THttpClient& client, const QUrl& endpoint, const QStringList& encodedParams,
                    QString& reason);
