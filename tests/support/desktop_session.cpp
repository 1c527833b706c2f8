/*
 * Gives tests a private X display and a tray host on the session bus. PrivateDisplay starts Xvfb
 * on a display number Xvfb picks itself and then twm on it; environment() points child programs
 * such as xdotool and import at that display over xcb. TrayHost takes the StatusNotifierWatcher
 * name so that tray items register with it. It keeps every registered name and talks to the newest
 * one still on the bus: it reads that item's menu through dbusmenu and sends Activate calls or
 * menu click events.
 */
#include "tests/support/desktop_session.h"

#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <stdexcept>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

namespace {

// Starting a program may take a while on a loaded machine; this only bounds a hang.
constexpr int kStartTimeoutMs = 30000;

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// Returns stdout even when the program fails or times out, and empty text when it cannot start.
QString output(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(kStartTimeoutMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
    // Xvfb writes the number of the display it found free to the descriptor it is given.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd 1 makes Xvfb print the display number on its stdout, which SeparateChannels keeps
    // apart from stderr.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    if (!server_.waitForStarted(kStartTimeoutMs)) throw std::runtime_error("Xvfb did not start");
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // Waits for a whole line; when the deadline passes, the empty read below throws.
    while (!server_.canReadLine() && !deadline.hasExpired())
        server_.waitForReadyRead(int(deadline.remainingTime()));
    const QString number = QString::fromUtf8(server_.readLine()).trimmed();
    if (number.isEmpty()) throw std::runtime_error("Xvfb gave no display");
    // A line "5" gives the display ":5".
    display_ = u':' + number;
    // twm gets the same environment as the clients, so it connects to this display; its output is
    // discarded.
    windowManager_.setProcessEnvironment(environment());
    windowManager_.setStandardOutputFile(QProcess::nullDevice());
    windowManager_.setStandardErrorFile(QProcess::nullDevice());
    // New windows are placed where they ask to be, without waiting for a click; the fonts are
    // the one Xvfb has built in.
    QByteArray fonts;
    for (const char* use : {"Title", "Resize", "Menu", "Icon", "IconManager"})
        fonts += use + QByteArray("Font \"fixed\"\n");
    // The file holds RandomPlacement, UsePPosition and five lines such as TitleFont "fixed".
    const QString settings = testenv::writeFile(QStringLiteral("twmrc"),
                                                "RandomPlacement\nUsePPosition \"on\"\n" + fonts);
    windowManager_.start(QStringLiteral("twm"), {QStringLiteral("-f"), settings});
    if (!windowManager_.waitForStarted(kStartTimeoutMs))
        throw std::runtime_error("twm did not start");
}

PrivateDisplay::~PrivateDisplay() {
    // The window manager is stopped before the X server it runs on.
    StopService(windowManager_);
    StopService(server_);
}

QProcessEnvironment PrivateDisplay::environment() const {
    // Starts from the test's environment; removing WAYLAND_DISPLAY and forcing xcb keeps Qt
    // programs on this X display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QString PrivateDisplay::xdotool(const QStringList& arguments) const {
    return output(QStringLiteral("xdotool"), arguments, environment());
}

QStringList PrivateDisplay::visibleWindows(qint64 pid) const {
    // xdotool prints one window id per line; when nothing matches or xdotool fails, the list is
    // empty.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(pid)})
        .split(u'\n', Qt::SkipEmptyParts);
}

bool PrivateDisplay::screenshot(const QString& fileName) const {
    QProcess import;
    import.setProcessEnvironment(environment());
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), fileName});
    // True only when import finishes within the limit with exit code 0.
    return import.waitForFinished(kStartTimeoutMs) && import.exitCode() == 0;
}

TrayHost::TrayHost() : bus_(QDBusConnection::sessionBus()) {
    // The object is registered first, with all its slots and signals, and then the well-known
    // name; either failure throws.
    if (!bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                             QDBusConnection::ExportAllContents) ||
        !bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
        throw std::runtime_error("the tray host could not take its name on the bus");
}

TrayHost::~TrayHost() {
    // The name and object are released in the reverse order of the constructor.
    bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

void TrayHost::RegisterStatusNotifierItem(const QString& service) {
    // An item names its bus name or only its object path (then the caller is the name).
    const QString name = service.startsWith(u'/') ? message().service() : service;
    // Every call appends, so an item that registers twice appears twice.
    items_.append(name);
    emit StatusNotifierItemRegistered(name);
}

QStringList TrayHost::registeredItems() const { return items_; }

QString TrayHost::item() const {
    // Searches newest first and skips names no longer on the bus, such as a player that quit;
    // returns an empty string when none is left.
    for (auto it = items_.crbegin(); it != items_.crend(); ++it)
        if (bus_.interface()->isServiceRegistered(*it).value()) return *it;
    return {};
}

bool TrayHost::iconShown() const { return !item().isEmpty(); }

void TrayHost::click() {
    QDBusMessage call = QDBusMessage::createMethodCall(item(), kItemPath, kItemInterface,
                                                       QStringLiteral("Activate"));
    // Activate takes x and y coordinates, sent as 0 and 0; the call blocks until the reply
    // arrives.
    call << 0 << 0;
    bus_.call(call);
}

QString TrayHost::menuPath() const {
    QDBusMessage get = QDBusMessage::createMethodCall(
        item(), kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kItemInterface << QStringLiteral("Menu");
    // On an error reply each step of the chain yields a default value, so the result is an empty
    // path.
    return bus_.call(get)
        .arguments()
        .value(0)
        .value<QDBusVariant>()
        .variant()
        .value<QDBusObjectPath>()
        .path();
}

QList<std::pair<int, QString>> TrayHost::menuItems() const {
    const QString path = menuPath();
    QDBusMessage layout =
        QDBusMessage::createMethodCall(item(), path, kMenuInterface, QStringLiteral("GetLayout"));
    // Parent id 0 is the root, recursion depth 1 fetches only its direct children, and an empty
    // property list asks for all properties.
    layout << 0 << 1 << QStringList();
    const QDBusMessage reply = bus_.call(layout);
    QList<std::pair<int, QString>> items;
    if (reply.type() != QDBusMessage::ReplyMessage) return items;
    // (ia{sv}av): the root, whose children are variants holding the same structure.
    const QDBusArgument root = reply.arguments().value(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const QDBusArgument entry = child.variant().value<QDBusArgument>();
        int childId = 0;
        QVariantMap childProperties;
        entry.beginStructure();
        entry >> childId >> childProperties;
        entry.endStructure();
        // Separators are skipped, so only entries that can be clicked are returned with their ids.
        if (childProperties.value(QStringLiteral("type")).toString() != QLatin1String("separator"))
            items.append({childId, childProperties.value(QStringLiteral("label")).toString()});
    }
    root.endArray();
    root.endStructure();
    return items;
}

QStringList TrayHost::menuLabels() const {
    QStringList labels;
    for (const auto& [id, label] : menuItems()) labels.append(label);
    return labels;
}

void TrayHost::clickMenu(const QString& label) {
    const QString path = menuPath();
    // The menu is fetched fresh, and every entry with this label gets a click; no match sends
    // nothing.
    for (const auto& [id, text] : menuItems()) {
        if (text != label) continue;
        QDBusMessage event =
            QDBusMessage::createMethodCall(item(), path, kMenuInterface, QStringLiteral("Event"));
        // The Event arguments are the entry id, the event type, a data variant and the current
        // time in seconds.
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
              << uint(QDateTime::currentSecsSinceEpoch());
        bus_.call(event);
    }
}
