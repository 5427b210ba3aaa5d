#include "BelvaneApplication.h"

#include <gtest/gtest.h>
#include <test_support.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The sweep tools inherit this environment: the device each test
    // configures in its program folder must not be overridden from the
    // caller's shell.
    belvane::test::UnsetVariablesStartingWith("VIRTUAL_RECEIVER_");
    belvane::test::UnsetVariablesStartingWith("VIRTUAL_HACKRF_");

    BelvaneApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
