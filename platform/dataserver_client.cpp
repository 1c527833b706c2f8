/*
 * Talks to a data server over D-Bus. Every call is a blocking method call to one fixed service,
 * object path and interface, bounded by the client's timeout, and properties go through the
 * standard Properties interface. Replies other than a normal return become DataServerError: errors
 * meaning the service is absent or unreachable carry kServerUnavailable, and others carry the
 * server's message. start launches the server detached and waits until its name appears on the
 * bus. Property writes are followed by a read of LastError, so a refused write throws too.
 */
#include "platform/dataserver_client.h"

#include <csignal>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace platform {
namespace {

// Each of these D-Bus errors means that no server answered, which callers treat differently from a
// failure inside the server.
bool meansUnavailable(const QString& errorName) {
    static const QStringList names = {
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
        QStringLiteral("org.freedesktop.DBus.Error.NoNetwork"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
    };
    return names.contains(errorName);
}

[[noreturn]] void raise(const QDBusMessage& reply) {
    // A reply that is neither a return nor an error also counts as unavailable.
    if (reply.type() != QDBusMessage::ErrorMessage || meansUnavailable(reply.errorName()))
        throw DataServerError(kServerUnavailable);
    throw DataServerError(reply.errorMessage().toStdString());
}

}  // namespace

// A name ending in "-gui", in any letter case, loses that suffix, so "viewer-GUI" becomes
// "viewer". Other names are returned unchanged.
QString StartedDataServerProgram(const QString& servingExecutable) {
    static const QString windowProgram = QStringLiteral("-gui");
    return servingExecutable.endsWith(windowProgram, Qt::CaseInsensitive)
               ? servingExecutable.chopped(windowProgram.size())
               : servingExecutable;
}

DataServerClient::DataServerClient(QDBusConnection connection, int timeoutMs)
    : connection_(std::move(connection)), timeoutMs_(timeoutMs) {}

// Without a connection the answer is false. Otherwise it asks the bus whether the service name has
// an owner, and a failed query reads as false.
bool DataServerClient::isRunning() const {
    return connection_.isConnected() &&
           connection_.interface()->isServiceRegistered(QString::fromLatin1(kService)).value();
}

// Throws at once without a connection. The loop polls every 10 ms until the service appears or the
// deadline passes.
void DataServerClient::start(const QString& program, const QStringList& arguments, int timeoutMs) {
    if (!connection_.isConnected()) throw DataServerError(kServerUnavailable);
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, {}, &pid))
        throw DataServerError(QStringLiteral("Cannot start \"%1\"").arg(program).toStdString());
    const QDeadlineTimer deadline(timeoutMs);
    while (!isRunning()) {
        // Signal 0 only tests whether the process still exists. The second check lets a starter
        // that exited after the service appeared still count as started.
        if (::kill(pid_t(pid), 0) != 0 && !isRunning())
            throw DataServerError(QStringLiteral("\"%1\" ended before it offered its service")
                                      .arg(program)
                                      .toStdString());
        if (deadline.hasExpired()) throw DataServerError(kServerUnavailable);
        QThread::msleep(10);
    }
}

QList<QVariant> DataServerClient::call(const char* method, const QList<QVariant>& arguments) const {
    return callOn(QString::fromLatin1(kInterface), method, arguments);
}

QList<QVariant> DataServerClient::callOn(const QString& interface, const char* method,
                                         const QList<QVariant>& arguments) const {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       interface, QString::fromLatin1(method));
    message.setArguments(arguments);
    // Blocks the calling thread for up to timeoutMs_.
    const QDBusMessage reply = connection_.call(message, QDBus::Block, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage) raise(reply);
    return reply.arguments();
}

QVariant DataServerClient::property(const char* name) const {
    const QList<QVariant> reply =
        callOn(QStringLiteral("org.freedesktop.DBus.Properties"), "Get",
               {QString::fromLatin1(kInterface), QString::fromLatin1(name)});
    // Get wraps the value in a D-Bus variant, which is unwrapped here. A missing reply value gives
    // an invalid QVariant.
    return reply.value(0).value<QDBusVariant>().variant();
}

void DataServerClient::setProperty(const char* name, const QVariant& value) {
    callOn(QStringLiteral("org.freedesktop.DBus.Properties"), "Set",
           {QString::fromLatin1(kInterface), QString::fromLatin1(name),
            QVariant::fromValue(QDBusVariant(value))});
    // A write the server refused leaves its message in LastError.
    const QString error = property("LastError").toString();
    // A non-empty LastError is read as this write's refusal.
    if (!error.isEmpty()) throw DataServerError(error.toStdString());
}

QString DataServerClient::version() const { return property("Version").toString(); }
QString DataServerClient::database() const { return property("Database").toString(); }
void DataServerClient::setDatabase(const QString& fileName) { setProperty("Database", fileName); }
QString DataServerClient::templateFolder() const { return property("TemplateFolder").toString(); }
QString DataServerClient::tempFolder() const { return property("TempFolder").toString(); }
void DataServerClient::setTempFolder(const QString& folder) { setProperty("TempFolder", folder); }
void DataServerClient::setExtractImages(bool on) { setProperty("ExtractImages", on); }
void DataServerClient::setUseExternalImageFilename(bool on) {
    setProperty("UseExternalImageFilename", on);
}
void DataServerClient::setImageFileAutoDelete(bool on) { setProperty("ImageFileAutoDelete", on); }

// The second reply value is the recordset id, written only when a pointer is given. Missing values
// become empty strings.
QString DataServerClient::generateHTML(const QString& xslTemplate, const QString& filter,
                                       bool stripLinks, const QString& fileName,
                                       QString* recordsetGuid) {
    const QList<QVariant> reply = call("GenerateHTML", {xslTemplate, filter, stripLinks, fileName});
    if (recordsetGuid) *recordsetGuid = reply.value(1).toString();
    return reply.value(0).toString();
}

qint64 DataServerClient::explore(const QString& xslTemplate, const QString& filter) {
    // A missing reply value reads as 0, as do the integer and boolean answers below.
    return call("Explore", {xslTemplate, filter}).value(0).toLongLong();
}

qint64 DataServerClient::editRecord(const QString& table, int recordId) {
    return call("EditRecord", {table, recordId}).value(0).toLongLong();
}

void DataServerClient::playPlaylist(int playlistId, bool enqueue) {
    call("PlayPlaylist", {playlistId, enqueue});
}

int DataServerClient::activeRecord(const QString& table) {
    return call("ActiveRecord", {table}).value(0).toInt();
}

void DataServerClient::refreshView(const QString& table, bool refreshRecordset) {
    call("RefreshView", {table, refreshRecordset});
}

void DataServerClient::quit() { call("Quit"); }

bool DataServerClient::windowExists(qint64 handle) {
    return call("WindowExists", {handle}).value(0).toBool();
}

void DataServerClient::placeWindow(qint64 handle, int x, int y, bool topmost) {
    call("PlaceWindow", {handle, x, y, topmost});
}

void DataServerClient::closeWindow(qint64 handle) { call("CloseWindow", {handle}); }

}  // namespace platform
