/*
 * Checks the test helpers that start a D-Bus bus and a PulseAudio daemon of the tests' own: the
 * bus must take connections at its unix socket address, and the daemon must list the null sinks it
 * was asked for.
 */
#include "tests/support/private_services.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

TEST(PrivateServices, ASessionBusOfTheTestsOwnAnswers) {
    PrivateDBus bus;
    EXPECT_TRUE(bus.address().startsWith("unix:path="));
    const QDBusConnection connection =
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("test-private-bus"));
    ASSERT_TRUE(connection.isConnected());
    EXPECT_TRUE(connection.interface()->registeredServiceNames().value().contains(
        QStringLiteral("org.freedesktop.DBus")));
    QDBusConnection::disconnectFromBus(QStringLiteral("test-private-bus"));
}

TEST(PrivateServices, APulseAudioDaemonWithNullSinksAnswers) {
    // The argument is the sink count; the two sinks are named qor_null_1 and qor_null_2.
    PrivatePulseAudio pulse(2);
    const QString sinks = pulse.run(QStringLiteral("pactl"), {"list", "short", "sinks"});
    EXPECT_TRUE(sinks.contains(QStringLiteral("qor_null_1"))) << sinks.toStdString();
    EXPECT_TRUE(sinks.contains(QStringLiteral("qor_null_2"))) << sinks.toStdString();
}
