#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// A desktop of the test's own for programs started by the test: an X server (Xvfb) with a
// small window manager, so that windows can be shown, minimised and looked at. DISPLAY
// names it while the object lives; the test process itself keeps drawing offscreen.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    QString display() const { return display_; }

    // The environment for a program that draws on this display.
    QProcessEnvironment environment() const;
    // Runs xdotool with these arguments; its standard output.
    QString xdotool(const QStringList& arguments) const;
    // The visible top-level windows of a process.
    QStringList visibleWindows(qint64 pid) const;
    // Saves the screen as a PNG file.
    bool screenshot(const QString& fileName) const;

private:
    QProcess server_;
    QProcess windowManager_;
    QString display_;
};

// The desktop's system tray as desktops offer it on the session bus: the StatusNotifierWatcher
// with a host registered. A program's tray icon registers with it as a StatusNotifierItem; the
// test sees whether the icon shows, clicks it and reads its menu, as the desktop's panel does.
class TrayHost : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    // On the session bus of the moment (a PrivateDBus's).
    TrayHost();
    ~TrayHost() override;

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const;

    // True while an item registered by the program shows on the bus.
    bool iconShown() const;
    // A left click on the icon.
    void click();
    // The labels of the icon's menu, in order, separators left out.
    QStringList menuLabels() const;
    // Clicks the menu item with that label.
    void clickMenu(const QString& label);

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QString item() const;
    QString menuPath() const;
    // The menu's items: id and label.
    QList<std::pair<int, QString>> menuItems() const;

    QDBusConnection bus_;
    QStringList items_;
};
