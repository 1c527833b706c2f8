/*
 * Prepares the test folder before QApplication exists, so Qt reads the prepared environment. The
 * inner scope destroys the application before the folder is removed.
 */
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testenv::setUp();
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    testenv::tearDown();
    return result;
}
