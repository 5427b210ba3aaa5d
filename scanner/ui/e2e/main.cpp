#include "BelvaneApplication.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // rtl_power inherits this environment: the receiver each test configures
    // in its program folder must not be overridden from the caller's shell.
    std::vector<std::string> receiverVariables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "VIRTUAL_RECEIVER_", 17) == 0) {
            const std::string text(*entry);
            receiverVariables.push_back(text.substr(0, text.find('=')));
        }
    for (const std::string& name : receiverVariables)
        ::unsetenv(name.c_str());

    BelvaneApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
