#pragma once

#include <stdexcept>

#include <QDBusConnection>
#include <QString>
#include <QVariant>

namespace platform {

// A failed call into the data server. what() is the server's message, or exactly
// kServerUnavailable when nothing answered: no server, a server that died, or one that
// did not answer in time.
class DataServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr char kServerUnavailable[] = "The RPC server is unavailable";

// The data-server program a serving executable was started as. The program the user and the
// player start (catraxx-dataserver) hands a serving command line over to its window program
// beside it, named as it is with "-gui" added; the started program's path is the one that
// names the server (its version, its files' headers).
QString StartedDataServerProgram(const QString& servingExecutable);

// The player's side of the collection's data server: the D-Bus service
// "CATraxx.Dataserver", object "/CATraxx/Dataserver", interface "CATraxx.Dataserver" as
// platform/catraxx_dataserver.xml describes it. The server's adaptor is made from that file,
// and the tests run every call of this client against that server.
//
// No call is mandatory and none keeps state between calls: connecting is making the first
// call. Every call blocks the calling thread until the server answers or the time-out
// passes; callers are on the main thread (one client belongs to one thread). Every failing
// call throws DataServerError. A property write the server refuses is reported through the
// server's LastError property, which each write reads back.
class DataServerClient {
public:
    static constexpr char kService[] = "CATraxx.Dataserver";
    static constexpr char kPath[] = "/CATraxx/Dataserver";
    static constexpr char kInterface[] = "CATraxx.Dataserver";

    explicit DataServerClient(QDBusConnection connection = QDBusConnection::sessionBus(),
                              int timeoutMs = 10000);

    // True when a server owns the service name.
    bool isRunning() const;
    // Starts program (the data server) and waits for it to take the service name.
    void start(const QString& program, const QStringList& arguments, int timeoutMs);

    QString version() const;
    QString database() const;
    void setDatabase(const QString& fileName);
    QString templateFolder() const;
    QString tempFolder() const;
    void setTempFolder(const QString& folder);
    void setExtractImages(bool on);
    void setUseExternalImageFilename(bool on);
    void setImageFileAutoDelete(bool on);

    // Writes the page the template makes of the filter's records to fileName (which must
    // lie in the server's temporary folder); returns the file name and the record set's id.
    QString generateHTML(const QString& xslTemplate, const QString& filter, bool stripLinks,
                         const QString& fileName, QString* recordsetGuid = nullptr);
    qint64 explore(const QString& xslTemplate, const QString& filter);
    qint64 editRecord(const QString& table, int recordId);
    void playPlaylist(int playlistId, bool enqueue);
    int activeRecord(const QString& table);
    void refreshView(const QString& table, bool refreshRecordset);
    void quit();
    bool windowExists(qint64 handle);
    void placeWindow(qint64 handle, int x, int y, bool topmost);
    // Closes one of the server's windows, as its user would.
    void closeWindow(qint64 handle);

private:
    QVariant property(const char* name) const;
    void setProperty(const char* name, const QVariant& value);
    QList<QVariant> call(const char* method, const QList<QVariant>& arguments = {}) const;
    QList<QVariant> callOn(const QString& interface, const char* method,
                           const QList<QVariant>& arguments) const;

    QDBusConnection connection_;
    int timeoutMs_;
};

}  // namespace platform
