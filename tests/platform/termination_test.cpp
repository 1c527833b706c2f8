/*
 * A termination signal raised after holdTerminationRequests is kept instead of ending the process,
 * reaches a handler set later, and a later signal reaches it too.
 */
#include "platform/termination.h"

#include <csignal>
#include <gtest/gtest.h>

#include <QObject>
#include <QTest>

TEST(Termination, ARequestThatCameDuringStartUpReachesTheHandlerGivenLater) {
    platform::holdTerminationRequests();
    ASSERT_EQ(::raise(SIGTERM), 0);  // held: the process lives on
    int handled = 0;
    QObject context;
    platform::onTerminationRequest(&context, [&handled] { ++handled; });
    EXPECT_TRUE(QTest::qWaitFor([&handled] { return handled == 1; }, 10000));
    ::raise(SIGINT);
    EXPECT_TRUE(QTest::qWaitFor([&handled] { return handled == 2; }, 10000));
}
