/*
 * Imitates the Last.fm web service on a local port. Core runs on the server's own thread and
 * accepts connections. It gathers each socket's bytes until the headers and the Content-Length
 * body are in, parses them into a LastFmRequest and checks it, then writes one HTTP answer and
 * closes the connection. The test thread sets answers with setAnswer and setAnswerFor and reads
 * the recorded requests with requests and waitForRequests. Shared, behind its mutex, holds the
 * data both threads use. The constructor and close call into Core with blocking queued calls, so
 * when they return the port is known or listening has stopped.
 */
#include "tests/support/lastfm_server.h"

#include <algorithm>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A request is well formed only if its User-Agent header equals this text exactly.
const QByteArray kUserAgent = "Mozilla/4.0 (compatible) - QORaudioPlayer";

// Keeps names as sent, percent-decodes values and skips parts without '='; "a=1&b&c=x%20y" gives
// a=1 and c="x y". A '+' is not read as a space here, and properlyEncoded rejects a raw '+'
// anyway.
QList<QPair<QByteArray, QByteArray>> decodeParams(const QByteArray& raw) {
    QList<QPair<QByteArray, QByteArray>> params;
    for (const QByteArray& part : raw.split('&')) {
        const qsizetype equals = part.indexOf('=');
        if (equals < 0) continue;
        params.append({part.left(equals), QByteArray::fromPercentEncoding(part.mid(equals + 1))});
    }
    return params;
}

// Last.fm's rule: every parameter but api_sig, ordered by name, names and values
// concatenated, then the secret.
QByteArray signatureOf(QList<QPair<QByteArray, QByteArray>> params) {
    // params is a copy, so sorting leaves the caller's list alone; pairs sort by name, then by
    // value. For api_key=K, api_sig and method=auth.gettoken, the hashed text is
    // "api_keyKmethodauth.gettoken" followed by the secret, and the result is lowercase hex.
    std::sort(params.begin(), params.end());
    QByteArray text;
    for (const auto& [name, value] : params)
        if (name != "api_sig") text += name + value;
    text += LastFmServer::kApiSecret;
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Nothing a form or query would misread is sent as it is.
bool properlyEncoded(const QByteArray& raw) {
    // Only bytes 33 to 127, other than '+' and '#', pass. A raw space, a control byte or a UTF-8
    // byte therefore marks a value that was not encoded. An empty string passes.
    return std::all_of(raw.begin(), raw.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 32 && byte < 128 && c != '+' && c != '#';
    });
}

// delayed marks a track.scrobble reply, which answer holds back by delayMs.
struct Reply {
    int status = 200;
    QByteArray body;
    bool delayed = false;
};

QByteArray failed(int code) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"failed\"><error code=\"" +
           QByteArray::number(code) + "\">" + LastFmServer::errorMessage(code) + "</error></lfm>";
}

QByteArray ok(const QByteArray& content) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">" + content + "</lfm>";
}

QByteArray ignoredElement(int code) {
    return "<ignoredMessage code=\"" + QByteArray::number(code) + "\">" +
           LastFmServer::ignoredMessage(code) + "</ignoredMessage>";
}

// Reports the one scrobble as accepted, or as ignored when ignored is non-zero. It echoes the
// request's timestamp and carries that code's ignoredMessage, which is empty for 0.
QByteArray scrobbles(const LastFmRequest& request, int ignored) {
    return "<scrobbles accepted=\"" + QByteArray(ignored ? "0" : "1") + "\" ignored=\"" +
           QByteArray(ignored ? "1" : "0") + "\"><scrobble><timestamp>" +
           request.value("timestamp") + "</timestamp>" + ignoredElement(ignored) +
           "</scrobble></scrobbles>";
}

QByteArray statusLine(int status) {
    switch (status) {
        case 200: return "200 OK";
        case 400: return "400 Bad Request";
        case 403: return "403 Forbidden";
        case 429: return "429 Too Many Requests";
        case 500: return "500 Internal Server Error";
        case 503: return "503 Service Unavailable";
    }
    // A status with no listed phrase, such as 502, becomes "502 Error".
    return QByteArray::number(status) + " Error";
}

}  // namespace

QByteArray LastFmServer::errorMessage(int code) {
    switch (code) {
        case 6: return "Invalid parameters - Your request is missing a required parameter";
        case 9: return "Invalid session key - Please re-authenticate";
        case 10: return "Invalid API key - You must be granted a valid key by last.fm";
        case 11: return "Service Offline - This service is temporarily offline. Try again later.";
        case 13: return "Invalid method signature supplied";
        case 14: return "Unauthorized Token - This token has not been authorized";
        case 16: return "There was a temporary error processing your request. Please try again";
        case 29:
            return "Rate limit exceeded - Your IP has made too many requests in a short period";
    }
    return "Error " + QByteArray::number(code);
}

QByteArray LastFmServer::ignoredMessage(int code) {
    switch (code) {
        case 0: return {};
        case 1: return "Artist was ignored";
        case 2: return "Track was ignored";
        case 3: return "Timestamp was too old";
        case 4: return "Timestamp was too new";
        case 5: return "Daily scrobble limit exceeded";
    }
    return "Ignored " + QByteArray::number(code);
}

bool LastFmRequest::has(const QByteArray& name) const {
    return std::any_of(params.begin(), params.end(),
                       [&](const auto& p) { return p.first == name; });
}

QByteArray LastFmRequest::value(const QByteArray& name) const {
    for (const auto& [key, value] : params)
        if (key == name) return value;
    return {};
}

// Lives on the server thread, and its handlers run there. Its only link to the test thread is the
// Shared it was given, used under the mutex.
class LastFmServer::Core : public QObject {
public:
    explicit Core(Shared& shared) : shared_(shared) {}

    quint16 listen() {
        server_ = new QTcpServer(this);
        // Port 0 lets the system pick a free port, which serverPort then reports.
        server_->listen(QHostAddress::LocalHost, 0);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
        return server_->serverPort();
    }

    void close() {
        delete server_;  // with its connections
        server_ = nullptr;
    }

private:
    void read(QTcpSocket* socket) {
        // Data can arrive in pieces, so each socket's bytes build up here until a whole request is
        // present.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        QByteArray contentType, userAgent;
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") length = value.toLongLong();
            if (name == "content-type") contentType = value;
            if (name == "user-agent") userAgent = value;
        }
        // Waits for the whole body. If the headers end at 120 and Content-Length is 50, the
        // request needs 120 + 4 + 50 = 174 bytes. A missing Content-Length counts as 0.
        if (buffer.size() < headerEnd + 4 + length) return;

        const QList<QByteArray> requestLine = lines[0].trimmed().split(' ');
        LastFmRequest request;
        request.verb = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        request.path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        // A GET carries its parameters after the '?', and any other verb carries them in the body.
        // A GET without a '?' has no parameters.
        request.rawParams = request.verb == "GET" ? target.mid(request.path.size() + 1)
                                                  : buffer.mid(headerEnd + 4, length);
        request.params = decodeParams(request.rawParams);
        // auth.* methods must arrive as GET, and every other method as a form POST.
        const bool isAuth = request.method().startsWith("auth.");
        request.wellFormed = request.verb == (isAuth ? "GET" : "POST") && request.path == "/2.0/" &&
                             (isAuth || contentType == "application/x-www-form-urlencoded") &&
                             userAgent == kUserAgent && request.value("api_key") == kApiKey &&
                             properlyEncoded(request.rawParams) &&
                             request.value("api_sig") == signatureOf(request.params);
        // Removed before answering, so the socket's entry does not outlive its request.
        buffers_.remove(socket);
        answer(socket, request);
    }

    // Checks run in this order. A malformed request gets 403 with error 13. The auth methods need
    // no session key, but getsession needs kToken or gets error 14. Any other method needs
    // kSessionKey or gets error 9. Only after that does the configured Answer decide.
    Reply replyTo(const LastFmRequest& request, Answer answer) const {
        if (!request.wellFormed) return {403, failed(13)};
        const QByteArray method = request.method();
        if (method == "auth.gettoken") return {200, ok("<token>" + kToken + "</token>")};
        if (method == "auth.getsession")
            return request.value("token") == kToken
                       ? Reply{200, ok("<session><name>listener</name><key>" + kSessionKey +
                                       "</key><subscriber>0</subscriber></session>")}
                       : Reply{403, failed(14)};
        if (request.value("sk") != kSessionKey) return {403, failed(9)};
        const bool scrobble = method == "track.scrobble";
        if (answer.error) return {answer.httpStatus, failed(answer.error), scrobble};
        return {answer.httpStatus,
                ok(scrobble ? scrobbles(request, answer.ignored)
                            : "<nowplaying>" + ignoredElement(0) + "</nowplaying>"),
                scrobble};
    }

    void answer(QTcpSocket* socket, LastFmRequest request) {
        Answer answer;
        int delayMs;
        {
            // The request is recorded even when malformed, stamped with the time it became
            // complete.
            QMutexLocker lock(&shared_.mutex);
            request.arrivedMs = shared_.clock.elapsed();
            shared_.requests.append(request);
            // An answer set for the request's track title wins over the general one. A request
            // without a track parameter looks up an empty title.
            answer = shared_.answerFor.value(request.value("track"), shared_.answer);
            delayMs = shared_.delayMs;
        }
        // The reply is built outside the lock, from the copies just taken.
        const Reply reply = replyTo(request, answer);
        QByteArray response = "HTTP/1.1 " + statusLine(reply.status) +
                              "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                              QByteArray::number(reply.body.size()) +
                              "\r\nConnection: close\r\n\r\n" + reply.body;
        // With the socket as context, a socket destroyed first, for example by close, cancels the
        // pending write. After writing, the connection is closed, so each request uses a
        // connection of its own.
        QTimer::singleShot(reply.delayed ? delayMs : 0, socket, [socket, response] {
            socket->write(response);
            socket->disconnectFromHost();
        });
    }

    Shared& shared_;
    QTcpServer* server_ = nullptr;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// Shared is made before Core, which keeps a reference to it. Core moves to thread_ before the
// thread starts. The blocking call then runs listen there and waits, so port_ is set before the
// constructor returns.
LastFmServer::LastFmServer() : shared_(std::make_unique<Shared>()) {
    shared_->clock.start();
    core_ = new Core(*shared_);
    core_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        core_, [this] { port_ = core_->listen(); }, Qt::BlockingQueuedConnection);
}

// Core is deleted only after the thread has finished, so no Core event runs while it is being
// destroyed.
LastFmServer::~LastFmServer() {
    close();
    thread_.quit();
    thread_.wait();
    delete core_;
}

QString LastFmServer::endpoint() const {
    return QStringLiteral("http://127.0.0.1:%1/2.0/").arg(port_);
}

QString LastFmServer::authPage() const {
    return QStringLiteral("http://127.0.0.1:%1/api/auth/").arg(port_);
}

void LastFmServer::setAnswer(Answer answer, int delayMs) {
    QMutexLocker lock(&shared_->mutex);
    shared_->answer = answer;
    shared_->delayMs = delayMs;
}

void LastFmServer::setAnswerFor(const QByteArray& track, Answer answer) {
    QMutexLocker lock(&shared_->mutex);
    shared_->answerFor.insert(track, answer);
}

void LastFmServer::close() {
    // The call blocks, so the listening socket is gone when close returns.
    QMetaObject::invokeMethod(
        core_, [this] { core_->close(); }, Qt::BlockingQueuedConnection);
}

// Returns copies taken under the lock; an empty method selects every request.
QList<LastFmRequest> LastFmServer::requests(const QByteArray& method) const {
    QMutexLocker lock(&shared_->mutex);
    QList<LastFmRequest> result;
    for (const LastFmRequest& request : shared_->requests)
        if (method.isEmpty() || request.method() == method) result.append(request);
    return result;
}

// Gives up after 60 seconds. Main-thread events are handled between checks, so a client under test
// on that thread can send its requests while the test waits.
bool LastFmServer::waitForRequests(const QByteArray& method, int count) const {
    QDeadlineTimer deadline(60000);
    while (requests(method).size() < count) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}
