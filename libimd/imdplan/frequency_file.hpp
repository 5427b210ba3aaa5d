// Frequency files: one frequency a line, or a CSV whose first column is the
// frequency, as coordinators and receivers' software write them.
// SPDX-License-Identifier: MIT
#pragma once

#include "frequency.hpp"

#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace imdplan {

// Bad input, with where it came from ("plan.csv:7" or "--range") in front of
// the message; the command ends with exit status 2 and writes nothing.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FileEntry {
    Span span;
    std::size_t line = 0; // 1-based
};

// Reads one entry a line. Blank lines and everything from '#' on are skipped;
// a UTF-8 byte order mark and CR line ends are accepted. The first field (up
// to ',' or a tab, quotes removed) is the frequency; a first line whose first
// field is text is the CSV's header and skipped. With allowRanges a field may
// also be a range "518-526". Throws InputError naming `name` and the line.
std::vector<FileEntry> readFrequencies(std::istream& in, const std::string& name, bool allowRanges);

// Opens `path` ("-" is standard input) and reads it as above.
std::vector<FileEntry> readFrequencyFile(const std::string& path, bool allowRanges);

} // namespace imdplan
