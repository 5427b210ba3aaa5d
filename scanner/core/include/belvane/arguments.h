#pragma once

#include <belvane/settings.h>
#include <cstddef>
#include <string>
#include <vector>

namespace belvane {

// Longest argument text handed on for display, as the sweep loop cuts it.
inline constexpr std::size_t kMaxArgumentText = 255;

struct RtlPowerArguments {
    // The argument text, e.g. "-f 88000000:108000000:100k -g 36.4 -c 20% -p 0
    // -d 0 -1 -i 1s scan.csv", cut to its first 255 characters. For display
    // and tests only; it is never split to start the program.
    std::string text;
    // The same pieces as an argument vector (without the program name):
    // "-f", "FROM:TILL:STEP", "-g", gain, ... "-1", "-i", "1s", "scan.csv".
    // Each piece is one element whatever blanks it holds, so a step text like
    // "100k /home/user/file" stays one argument and adds no option or file.
    std::vector<std::string> argv;
};

// Builds the rtl_power arguments from the control values: range and step,
// the gain unless TunerAGC, -D, -P, one "-c N%" per set crop item (Crop100
// gives "-c 99%"), PPM, receiver index, then one sweep of 1 s into scan.csv.
RtlPowerArguments BuildArguments(const ScanSettings& settings);

} // namespace belvane
