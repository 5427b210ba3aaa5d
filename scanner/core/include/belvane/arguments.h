#pragma once

#include <belvane/settings.h>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace belvane {

// Longest argument text handed on for display, as the sweep loop cuts it.
inline constexpr std::size_t kMaxArgumentText = 255;

// The arguments of a sweep tool, as text and as an argument vector.
struct ToolArguments {
    // The argument text, e.g. "-f 88000000:108000000:100k -g 36.4 -c 20% -p 0
    // -d 0 -1 -i 1s scan.csv", cut to its first 255 characters. For display
    // and tests only; it is never split to start the program.
    std::string text;
    // The same pieces as an argument vector (without the program name):
    // "-f", "FROM:TILL:STEP", "-g", gain, ... "-1", "-i", "1s", "scan.csv".
    // Each piece is one element whatever blanks it holds, so a step text like
    // "100k /home/user/file" stays one argument and adds no option or file.
    std::vector<std::string> argv;

    // Appends an option and its value to both forms; the value stays one
    // argument whatever it holds.
    void option(std::string_view name, std::string_view value);
    // Appends an option without a value, or a plain argument such as a file.
    void flag(std::string_view name);
    // Cuts the text to kMaxArgumentText characters.
    void finish();
};

// Builds the rtl_power arguments from the control values: range and step,
// the gain unless TunerAGC, -D, -P, one "-c N%" per set crop item (Crop100
// gives "-c 99%"), PPM, receiver index, then one sweep of 1 s into scan.csv.
ToolArguments BuildArguments(const ScanSettings& settings);

} // namespace belvane
