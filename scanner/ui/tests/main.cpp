#include "BelvaneApplication.h"

#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The window tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BelvaneApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
