#include "scrobbler/lastfm_request.h"

#include <algorithm>
#include <stdexcept>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int kTimeoutMs = 20000;
const QByteArray kUserAgent = "Mozilla/4.0 (compatible) - QORaudioPlayer";

bool keptAsItIs(unsigned char byte) {
    static const QByteArray reserved = "#$%&*+,/:;<=>?@[]";
    return byte >= 33 && byte <= 127 && !reserved.contains(char(byte));
}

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

}  // namespace

void SignParams(QStringList& params, const QByteArray& apiSecret) {
    QStringList sorted = params;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QByteArray text;
    for (const QString& param : sorted) {
        const qsizetype equals = param.indexOf(u'=');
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
        param = param.left(equals + 1) +
                QString::fromLatin1(percentEncode(param.mid(equals + 1).toUtf8()));
    }
}

QByteArray FormBody(const QStringList& encodedParams) { return encodedParams.join(u'&').toUtf8(); }

bool IsLastFmSuccess(const QByteArray& response) {
    return response.toLower().contains("<lfm status=\"ok\">");
}

QString TextBetween(const QString& text, const QString& start, const QString& end) {
    const qsizetype from = text.indexOf(start, 0, Qt::CaseInsensitive);
    if (from < 0) return {};
    const qsizetype first = from + start.size();
    const qsizetype to = text.indexOf(end, first);
    if (to < 0) return {};
    return text.mid(first, to - first);
}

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
    std::unique_ptr<QNetworkReply> owned(reply);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (reply->error() == QNetworkReply::NoError) return reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString message =
        status.isValid()
            ? QStringLiteral("HTTP/1.1 %1 %2")
                  .arg(status.toInt())
                  .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
            : reply->errorString();
    throw std::runtime_error(message.toStdString());
}

bool PostLastFmForm(THttpClient& client, const QUrl& endpoint, const QStringList& encodedParams,
                    QString& reason) {
    try {
        if (IsLastFmSuccess(client.PostForm(endpoint, FormBody(encodedParams)))) return true;
        reason = QStringLiteral("\"Unknown error\"");
    } catch (const std::exception& error) {
        reason = u'"' + QString::fromUtf8(error.what()) + u'"';
    }
    return false;
}
