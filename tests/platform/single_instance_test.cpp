/*
 * Tests SingleInstance: the first process to claim a name listens, and a later start hands it its
 * command line and learns it was forwarded. The later start runs on another thread so the main
 * thread can keep processing events for the listener; a stale lock is taken over, and forwarding
 * to no listener delivers nothing.
 */
#include "platform/single_instance.h"

#include "platform/system_info.h"
#include "tests/support/test_environment.h"

#include <future>
#include <gtest/gtest.h>

#include <QSignalSpy>

using platform::SingleInstance;

TEST(SingleInstance, ALaterStartHandsItsArgumentsOverInOrder) {
    SingleInstance running(QStringLiteral("QORtest"));
    ASSERT_EQ(running.claim({}), SingleInstance::Role::First);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::commandLineReceived);

    // Non-ASCII letters, blanks, a comma and an empty string must all arrive intact and in order.
    const QStringList arguments{QStringLiteral("/ADD"), QStringLiteral("/tmp/Über liste,1.m3u"),
                                QString(), QStringLiteral("x")};
    auto later = std::async(std::launch::async, [&] {
        SingleInstance second(QStringLiteral("QORtest"));
        return second.claim(arguments);
    });
    // The later start gets its answer only after the running one has taken the arguments.
    while (later.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(later.get(), SingleInstance::Role::Forwarded);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().first().toStringList(), arguments);
}

TEST(SingleInstance, ALockLeftByAProcessThatIsGoneIsTakenOver) {
    // A lock file naming a process that does not run, as a crash leaves it.
    testenv::writeFile(QStringLiteral("runtime/QORtest.lock"),
                       "999999\nQORtest\n" + platform::hostName().toUtf8() + "\n");
    SingleInstance instance(QStringLiteral("QORtest"));
    EXPECT_EQ(instance.claim({}), SingleInstance::Role::First);
}

TEST(SingleInstance, NobodyListeningMeansNothingIsDelivered) {
    // No socket exists at that path, so nothing is delivered and the result is empty.
    EXPECT_FALSE(platform::forwardArguments(testenv::path(QStringLiteral("runtime/none.socket")),
                                            {QStringLiteral("a")}, 1000)
                     .has_value());
}
