#pragma once

#include <stdexcept>
#include <string>

namespace belvane {

// Every failure of the scanner core is raised as this exception. what() is the
// exact text the user sees in the error message box; nothing in the core
// catches it, so an error inside a sweep ends the sweep loop.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace belvane
