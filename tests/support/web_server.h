#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A plain web server on 127.0.0.1 that answers GET requests from a table of paths, on the
// test's own thread (the code under test waits in event loops, which serve it). A path not
// in the table gets a 404 page.
class WebServer : public QObject {
    Q_OBJECT

public:
    struct Page {
        // location: a Location header, for redirects; sendOnly: send this much of the body,
        // then hold the connection.
        Page(QByteArray content = {}, int httpStatus = 200, QByteArray redirectTo = {},
             qint64 partOnly = -1)
            : body(std::move(content)),
              status(httpStatus),
              location(std::move(redirectTo)),
              sendOnly(partOnly) {}
        QByteArray body;
        int status;
        QByteArray location;
        qint64 sendOnly;
    };

    WebServer();

    // "http://127.0.0.1:<port>" followed by path.
    QString url(const QByteArray& path) const;
    void serve(const QByteArray& path, Page page) { pages_.insert(path, std::move(page)); }
    // An address where nothing listens.
    static QString refusingUrl(const QByteArray& path);

    // What arrived, in order: the paths and the user-agent names.
    QList<QByteArray> requestedPaths;
    QList<QByteArray> userAgents;

private:
    void read(QTcpSocket* socket);

    QTcpServer server_;
    QHash<QByteArray, Page> pages_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};
