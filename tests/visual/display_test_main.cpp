// The test program's main for windows that draw through OpenGL: the cases run on an X server
// of their own with Mesa's software renderer, since the offscreen platform has no OpenGL.
#include "tests/support/desktop_session.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <memory>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testenv::setUp();
    int result = 0;
    {
        std::unique_ptr<PrivateDisplay> display;
        if (!::testing::GTEST_FLAG(list_tests)) {
            display = std::make_unique<PrivateDisplay>();
            qputenv("DISPLAY", display->display().toUtf8());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    testenv::tearDown();
    return result;
}
