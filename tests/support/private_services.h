#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Desktop services of the test's own, started on request and stopped with the object.
// While one lives, the process environment points clients at it.

// Ends a service process: asked first, killed when it does not go.
void StopService(QProcess& process);

// A D-Bus session bus; DBUS_SESSION_BUS_ADDRESS names it.
class PrivateDBus {
public:
    PrivateDBus();
    ~PrivateDBus();
    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// A PulseAudio daemon with null sinks "qor_null_1", "qor_null_2", ...; PULSE_SERVER names it.
class PrivatePulseAudio {
public:
    explicit PrivatePulseAudio(int sinks = 1);
    ~PrivatePulseAudio();
    QString server() const { return server_; }
    // Runs a PulseAudio client tool (pactl, parec, ...) against this daemon; its output.
    QString run(const QString& program, const QStringList& arguments) const;

private:
    QProcess daemon_;
    QString server_;
};
