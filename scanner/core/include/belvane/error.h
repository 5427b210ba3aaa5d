#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace belvane {

// Every failure of the scanner core is raised as this exception. what() is the
// exact text the user sees in the error message box; nothing in the core
// catches it, so an error inside a sweep ends the sweep loop.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Most characters of an offending text (a level, a step) that a message
// quotes: a 10 MB level text must not become a 10 MB message box.
inline constexpr std::size_t kMaxQuotedCharacters = 60;

// What a quoted text shows for a NUL byte: U+FFFD, the replacement character.
inline constexpr std::string_view kShownForNul = "\xEF\xBF\xBD";

// The text as a message quotes it: whole when it has at most
// kMaxQuotedCharacters characters (UTF-8 sequences count as one), else its
// first kMaxQuotedCharacters characters followed by "..."; a NUL byte is
// shown as kShownForNul.
std::string Excerpt(std::string_view text);

} // namespace belvane
