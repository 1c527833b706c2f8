/*
 * Copies a URL into a QSaveFile through one QNetworkReply at a time. start() checks the address
 * and opens the file, and get() issues the request with manual redirects. readBody() streams
 * chunks into the file within the size limit, and replyFinished() either follows a redirect or
 * commits. Every ending, success or not, goes through drop() and then reportLater(), which queues
 * the signals.
 */
#include "data/web_copy.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace {

const QByteArray kAgentName = "WebCopy";

}  // namespace

WebCopy::WebCopy(QObject* parent) : QObject(parent) {}

WebCopy::~WebCopy() { drop(); }

bool WebCopy::allowedUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QStringLiteral("https")) return true;
    return url.scheme() == QStringLiteral("http") &&
           QHostAddress(url.host()) == QHostAddress(QHostAddress::LocalHost);
}

void WebCopy::start(const QString& url, const QString& target, qint64 maxBytes) {
    // A copy already running is dropped without signals, so only this start reports.
    drop();
    maxBytes_ = maxBytes;
    received_ = 0;
    redirects_ = 0;
    // StrictMode parsing makes a malformed address invalid, and allowedUrl then rejects it.
    const QUrl address(url, QUrl::StrictMode);
    if (!allowedUrl(address)) {
        reportLater(QNetworkReply::ProtocolUnknownError,
                    QStringLiteral("Only https addresses are downloaded: ") + url, false);
        return;
    }
    file_ = std::make_unique<QSaveFile>(target);
    if (!file_->open(QIODevice::WriteOnly)) {
        const QString reason = file_->errorString();
        file_.reset();
        reportLater(QNetworkReply::UnknownContentError,
                    QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + reason,
                    false);
        return;
    }
    get(address);
}

void WebCopy::get(const QUrl& address) {
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, kAgentName);
    // Manual redirects let follow() check every hop against allowedUrl and kMaxRedirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        // Content-Length is checked as soon as the headers arrive, so an oversized file stops
        // before its body does. A redirect's own length is ignored.
        if (length.isValid() && !isRedirect()) checkSize(length.toLongLong());
    });
    connect(reply_, &QNetworkReply::readyRead, this, &WebCopy::readBody);
    connect(reply_, &QNetworkReply::finished, this, &WebCopy::replyFinished);
}

void WebCopy::cancel() {
    if (!busy()) return;
    drop();
    reportLater(0, {}, true);
}

bool WebCopy::isRedirect() const {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status < 400;
}

// Each hop is checked here: how many, and where to.
void WebCopy::follow(const QUrl& to) {
    // The counter counts hops taken: with kMaxRedirects at 5, the sixth redirect fails.
    if (++redirects_ > kMaxRedirects) {
        stop(QNetworkReply::TooManyRedirectsError,
             QStringLiteral("More than %1 redirects").arg(kMaxRedirects));
    } else if (!allowedUrl(to)) {
        stop(QNetworkReply::ProtocolUnknownError,
             QStringLiteral("Redirected to an address that is not https: ") + to.toString());
    } else {
        // The old reply is disconnected before get() replaces reply_, so its late signals reach no
        // slot.
        reply_->disconnect(this);
        reply_->deleteLater();
        get(to);
    }
}

void WebCopy::checkSize(qint64 size) {
    if (maxBytes_ > 0 && size > maxBytes_)
        stop(QNetworkReply::UnknownContentError,
             QStringLiteral("The file is larger than %1 KiB.").arg(maxBytes_ / 1024));
}

void WebCopy::readBody() {
    // The buffer is emptied even for a redirect, whose body is not part of the copy.
    const QByteArray chunk = reply_->readAll();
    if (isRedirect()) return;
    if (chunk.isEmpty()) return;
    received_ += chunk.size();
    // The running total is also checked, which covers servers that send no Content-Length: with
    // maxBytes 65536, a total of 70000 stops the copy.
    checkSize(received_);
    if (!busy()) return;
    if (file_->write(chunk) != chunk.size()) {
        stop(QNetworkReply::UnknownContentError, file_->errorString());
        return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    emit progress(received_, length.isValid() ? length.toLongLong() : -1);
}

void WebCopy::replyFinished() {
    if (isRedirect() && reply_->error() == QNetworkReply::NoError) {
        const QUrl location = reply_->header(QNetworkRequest::LocationHeader).toUrl();
        // resolved() turns a relative Location into an absolute address based on the reply's URL.
        follow(reply_->url().resolved(location));
        return;
    }
    if (reply_->error() != QNetworkReply::NoError) {
        stop(reply_->error(), reply_->errorString());
        return;
    }
    // Bytes still buffered at the end are written before commit() renames the temporary file onto
    // the target.
    readBody();
    if (!busy()) return;
    if (!file_->commit()) {
        stop(QNetworkReply::UnknownContentError, file_->errorString());
        return;
    }
    // The file is released first so that drop() does not cancel a write that was committed.
    file_.reset();
    drop();
    reportLater(0, {}, false);
}

void WebCopy::stop(int errorCode, const QString& errorText) {
    drop();
    reportLater(errorCode, errorText, false);
}

void WebCopy::drop() {
    if (reply_) {
        // Disconnecting before abort() keeps the abort's finished signal from reentering
        // replyFinished.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    if (file_) file_->cancelWriting();
    file_.reset();
}

void WebCopy::reportLater(int errorCode, const QString& errorText, bool wasCancelled) {
    // The zero timer defers the signals to the event loop; with this as context they are never
    // emitted after the object is gone.
    QTimer::singleShot(0, this, [this, errorCode, errorText, wasCancelled] {
        if (errorCode != 0) emit errorInfo(errorCode, errorText);
        if (wasCancelled) emit cancelled();
        emit copyDone();
    });
}
