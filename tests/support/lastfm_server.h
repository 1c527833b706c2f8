#pragma once

#include <memory>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>

// One request as the local Last.fm stand-in received it.
struct LastFmRequest {
    QByteArray verb;                              // "GET" or "POST"
    QByteArray path;                              // without the query
    QByteArray rawParams;                         // the query or form body exactly as it arrived
    QList<QPair<QByteArray, QByteArray>> params;  // names and decoded values, in order
    // The verb fits the method, the path is "/2.0/", a form has its content type, the
    // user-agent is the player's, the API key is right, every value is percent-encoded
    // where it must be, and api_sig is the signature over the decoded values.
    bool wellFormed = false;
    qint64 arrivedMs = 0;  // when it had arrived whole, in ms since the server started

    QByteArray method() const { return value("method"); }
    bool has(const QByteArray& name) const;
    QByteArray value(const QByteArray& name) const;
};

// A Last.fm web service on 127.0.0.1, in a thread of its own so that it answers while the
// test's main thread waits. It checks every request (LastFmRequest::wellFormed), hands out
// kToken and kSessionKey through the two auth methods, and answers the track methods as
// told: ok, ok with the scrobble ignored, or an error, in an HTTP answer of any status,
// scrobbles at once or after a delay. A request that is not well formed gets an HTTP 403
// with error 13, a track call with another session key an HTTP 403 with error 9.
class LastFmServer {
public:
    // How a track call is answered, each in Last.fm's words.
    struct Answer {
        int error = 0;         // <lfm status="failed"> with this error code; 0: "ok"
        int ignored = 0;       // "ok", and a scrobble ignored with this ignoredMessage code
        int httpStatus = 200;  // the HTTP status the answer comes with
    };
    static inline const QByteArray kApiKey = "0123456789abcdef0123456789abcdef";
    static inline const QByteArray kApiSecret = "fedcba9876543210fedcba9876543210";
    static inline const QByteArray kToken = "t0k3nt0k3nt0k3nt0k3nt0k3nt0k3n99";
    static inline const QByteArray kSessionKey = "s3ss10nk3ys3ss10nk3ys3ss10nk3y99";

    LastFmServer();
    ~LastFmServer();

    QString endpoint() const;  // ".../2.0/"
    QString authPage() const;  // ".../api/auth/"
    // How the track methods are answered; track.scrobble only after delayMs.
    void setAnswer(Answer answer, int delayMs = 0);
    // How the track methods for the title track are answered, in place of setAnswer's.
    void setAnswerFor(const QByteArray& track, Answer answer);
    // Last.fm's texts for error codes and ignoredMessage codes.
    static QByteArray errorMessage(int code);
    static QByteArray ignoredMessage(int code);
    // Stops listening: later requests find nothing at the address.
    void close();

    // The requests received so far, all or those of one method.
    QList<LastFmRequest> requests(const QByteArray& method = {}) const;
    // Waits, handling events, until count requests of method have arrived.
    bool waitForRequests(const QByteArray& method, int count) const;

    struct Shared {
        QMutex mutex;
        QList<LastFmRequest> requests;
        Answer answer;
        QHash<QByteArray, Answer> answerFor;  // by track title
        int delayMs = 0;
        QElapsedTimer clock;
    };

private:
    class Core;
    QThread thread_;
    Core* core_ = nullptr;
    quint16 port_ = 0;
    std::unique_ptr<Shared> shared_;
};
