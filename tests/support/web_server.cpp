/*
 * Listens on loopback on a port the system picks. Each accepted socket is parented to the server
 * and deleted when it disconnects. read collects a socket's bytes until the blank line that ends
 * the headers, records the path and user agent, and answers from pages_, with a 404 page by
 * default.
 */
#include "tests/support/web_server.h"

#include <QTcpSocket>

namespace {

QByteArray reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
    }
    // Any other status gets a generic reason phrase.
    return "Status";
}

const QByteArray kNotFoundPage =
    "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>";

}  // namespace

WebServer::WebServer() {
    // Port 0 lets the system choose; url reads the chosen port back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString WebServer::url(const QByteArray& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) +
           QString::fromLatin1(path);
}

QString WebServer::refusingUrl(const QByteArray& path) {
    // Binds a free port and releases it, so after close nothing listens there and connecting is
    // refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(path);
}

void WebServer::read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // Incomplete headers stay in the buffer for the next readyRead.
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // The buffer is dropped once the headers are parsed, so any request body is ignored and a
    // later request on the same socket starts afresh.
    buffers_.remove(socket);
    // "GET /a?x=1 HTTP/1.1" gives "/a?x=1", so a query string is part of the table key.
    const QByteArray path = lines.value(0).split(' ').value(1);
    requestedPaths.append(path);
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("user-agent:")) userAgents.append(line.mid(11).trimmed());

    const Page page = pages_.value(path, Page(kNotFoundPage, 404));
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(page.status) + ' ' + reason(page.status) +
                        "\r\nContent-Type: application/octet-stream\r\n" +
                        "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n";
    if (!page.location.isEmpty()) answer += "Location: " + page.location + "\r\n";
    answer += "\r\n";
    // With sendOnly 3 and body "hello", "hel" is sent while Content-Length says 5, so the client
    // keeps waiting.
    socket->write(answer + (page.sendOnly >= 0 ? page.body.left(page.sendOnly) : page.body));
}
