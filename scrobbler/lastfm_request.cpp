/*
 * Builds and sends Last.fm web-service calls and reads their XML answers. A caller signs a
 * "name=value" list with SignParams, then percent-encodes it with EncodeParams. Signing covers the
 * raw values, so it must come first. PostLastFmForm then joins the list with FormBody and posts it
 * through THttpClient. It reads the body into a TLastFmAnswer, even a body that came with an HTTP
 * error status. THttpClient blocks in a local event loop until each reply finishes.
 */
#include "scrobbler/lastfm_request.h"

#include <algorithm>
#include <stdexcept>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamReader>

namespace {

constexpr int kTimeoutMs = 20000;
const QByteArray kUserAgent = "Mozilla/4.0 (compatible) - QORaudioPlayer";

// Last.fm's error and ignoredMessage codes that the scrobbler tells apart.
constexpr int kInvalidSessionKey = 9;
constexpr int kServiceOffline = 11;
constexpr int kTemporaryError = 16;
constexpr int kRateLimitExceeded = 29;
constexpr int kDailyScrobbleLimit = 5;  // an ignoredMessage code

bool keptAsItIs(unsigned char byte) {
    static const QByteArray reserved = "#$%&*+,/:;<=>?@[]";
    return byte >= 33 && byte <= 127 && !reserved.contains(char(byte));
}

// Example: "a b" becomes "a%20b" and "é" (UTF-8 C3 A9) becomes "%C3%A9", always with uppercase hex
// digits.
QByteArray percentEncode(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray result;
    result.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsItIs(byte)) {
            result += c;
        } else {
            result += '%';
            result += hex[byte >> 4];
            result += hex[byte & 15];
        }
    }
    return result;
}

QNetworkRequest makeRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setTransferTimeout(kTimeoutMs);  // connecting and every wait for data
    return request;
}

bool named(QStringView name, QStringView wanted) {
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

QString attribute(const QXmlStreamReader& reader, QStringView name) {
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute& found : attributes)
        if (named(found.name(), name)) return found.value().toString();
    return {};
}

}  // namespace

void SignParams(QStringList& params, const QByteArray& apiSecret) {
    QStringList sorted = params;
    // Sorts the whole "name=value" texts, not the names alone. Example: {"method=m", "api_key=K"}
    // hashes "api_keyKmethodm" followed by the secret.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QByteArray text;
    for (const QString& param : sorted) {
        const qsizetype equals = param.indexOf(u'=');
        // Each text is split at its first "=", and name and value are joined with no separator.
        text += param.left(equals).toUtf8() + param.mid(equals + 1).toUtf8();
    }
    text += apiSecret;
    params.append(
        QStringLiteral("api_sig=") +
        QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex()));
}

void EncodeParams(QStringList& params) {
    for (QString& param : params) {
        const qsizetype equals = param.indexOf(u'=');
        // Keeps the name and its "=" as they are and encodes only the value.
        param = param.left(equals + 1) +
                QString::fromLatin1(percentEncode(param.mid(equals + 1).toUtf8()));
    }
}

QByteArray FormBody(const QStringList& encodedParams) { return encodedParams.join(u'&').toUtf8(); }

bool TLastFmAnswer::serviceDown() const {
    return Status == Kind::NoAnswer ||
           (Status == Kind::Failed && (Code == kServiceOffline || Code == kTemporaryError));
}

bool TLastFmAnswer::tryLater() const {
    return serviceDown() || (Status == Kind::Failed && Code == kRateLimitExceeded) ||
           (Status == Kind::Ok && Code == kDailyScrobbleLimit);
}

bool TLastFmAnswer::sessionRevoked() const {
    return Status == Kind::Failed && Code == kInvalidSessionKey;
}

QString TLastFmAnswer::reason() const {
    if (Status == Kind::Failed) return QStringLiteral("error %1: ").arg(Code) + Message;
    if (Status == Kind::Ok && Code != 0) return QStringLiteral("code %1: ").arg(Code) + Message;
    return u'"' + Message + u'"';
}

TLastFmAnswer ReadLastFmAnswer(const QByteArray& body) {
    QString status;
    TLastFmAnswer answer;
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        // Only start elements matter. The last error or ignoredMessage element read sets Code and
        // Message.
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (named(reader.name(), u"lfm")) {
            status = attribute(reader, u"status");
        } else if (named(reader.name(), u"error") || named(reader.name(), u"ignoredMessage")) {
            answer.Code = attribute(reader, u"code").toInt();
            // readElementText consumes the element, so the loop goes on after its end tag.
            answer.Message = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        }
    }
    if (named(status, u"ok")) {
        answer.Status = TLastFmAnswer::Kind::Ok;
    } else if (named(status, u"failed")) {
        answer.Status = TLastFmAnswer::Kind::Failed;
    } else {
        // A missing or unknown status discards any code and message read, leaving NoAnswer with
        // "Unknown error".
        answer = {};
        answer.Message = QStringLiteral("Unknown error");
    }
    return answer;
}

QString TextBetween(const QString& text, const QString& start, const QString& end) {
    const qsizetype from = text.indexOf(start, 0, Qt::CaseInsensitive);
    if (from < 0) return {};
    const qsizetype first = from + start.size();
    // Only start is matched case-insensitively; end must match exactly. Example:
    // ("<Key>abc</key>", "<key>", "</key>") gives "abc".
    const qsizetype to = text.indexOf(end, first);
    if (to < 0) return {};
    return text.mid(first, to - first);
}

THttpStatusError::THttpStatusError(const QString& statusLine, QByteArray body)
    : std::runtime_error(statusLine.toStdString()), body_(std::move(body)) {}

THttpClient::THttpClient() : manager_(std::make_unique<QNetworkAccessManager>()) {}

THttpClient::~THttpClient() = default;

QByteArray THttpClient::Get(const QUrl& url) { return finish(manager_->get(makeRequest(url))); }

QByteArray THttpClient::PostForm(const QUrl& url, const QByteArray& body) {
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    return finish(manager_->post(request, body));
}

QByteArray THttpClient::finish(QNetworkReply* reply) {
    // Deletes the reply on every way out, including the throws below.
    std::unique_ptr<QNetworkReply> owned(reply);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // User input events are held back while the local loop waits, so the interface cannot act
        // in the meantime.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (reply->error() == QNetworkReply::NoError) return reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status the network's error text is thrown; with one, the status line and the
    // body go into THttpStatusError.
    if (!status.isValid()) throw std::runtime_error(reply->errorString().toStdString());
    throw THttpStatusError(
        QStringLiteral("HTTP/1.1 %1 %2")
            .arg(QString::number(status.toInt()),
                 reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()),
        reply->readAll());
}

TLastFmAnswer PostLastFmForm(THttpClient& client, const QUrl& endpoint,
                             const QStringList& encodedParams) {
    TLastFmAnswer answer;
    try {
        return ReadLastFmAnswer(client.PostForm(endpoint, FormBody(encodedParams)));
    } catch (const THttpStatusError& error) {
        answer = ReadLastFmAnswer(error.body());
        // Only when that body has no Last.fm status does the HTTP status line replace "Unknown
        // error".
        if (answer.Status == TLastFmAnswer::Kind::NoAnswer)
            answer.Message = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        // Network failures leave NoAnswer with the exception's text as the message.
        answer.Message = QString::fromUtf8(error.what());
    }
    return answer;
}
