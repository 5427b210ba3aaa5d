// imdplan: a frequency planner for coordinators over libimd's C interface.
// SPDX-License-Identifier: MIT
#include "cli.hpp"

#include <exception>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    try {
        return imdplan::run(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    } catch (const std::exception& e) {
        std::cerr << "imdplan: " << e.what() << '\n';
        return imdplan::kExitFailure;
    }
}
