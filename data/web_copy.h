#pragma once

#include <memory>

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkReply;
class QSaveFile;

// Copies one web address into one file, the way the update check fetches its files: only
// https addresses (and http to 127.0.0.1, this computer, where tests serve), at most
// kMaxRedirects redirects, each to such an address, optionally at most maxBytes, and the file
// written under a temporary name that is renamed to the target only once the whole body has
// arrived. A failed or cancelled copy leaves the target as it was: no partial file.
// It identifies itself with the agent name "WebCopy". Lives on the thread that made it.
//
// Every start ends with copyDone(), queued, never from inside start(); a failure reports
// errorInfo() first, a cancel cancelled().
class WebCopy : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxRedirects = 5;
    static constexpr int kTimeoutMs = 30000;  // without a byte arriving

    explicit WebCopy(QObject* parent = nullptr);
    ~WebCopy() override;

    // maxBytes 0: no limit. A copy still running is dropped first, silently.
    void start(const QString& url, const QString& target, qint64 maxBytes = 0);
    // The running copy stops; nothing when none runs.
    void cancel();
    bool busy() const { return reply_ != nullptr; }

    // Whether the address is one we copy from.
    static bool allowedUrl(const QUrl& url);

signals:
    // After each piece of the body; total is -1 when the server did not say.
    void progress(qint64 received, qint64 total);
    void errorInfo(int errorCode, const QString& errorText);
    void cancelled();
    void copyDone();

private:
    void readBody();
    void replyFinished();
    void checkSize(qint64 size);
    void get(const QUrl& address);
    bool isRedirect() const;
    void follow(const QUrl& to);
    // Ends the copy: drops the reply and the temporary file, then reports, queued.
    void stop(int errorCode, const QString& errorText);
    void drop();
    void reportLater(int errorCode, const QString& errorText, bool wasCancelled);

    QNetworkAccessManager network_;
    QNetworkReply* reply_ = nullptr;
    std::unique_ptr<QSaveFile> file_;
    qint64 maxBytes_ = 0;
    qint64 received_ = 0;
    int redirects_ = 0;
};
