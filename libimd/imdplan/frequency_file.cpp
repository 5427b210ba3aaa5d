// SPDX-License-Identifier: MIT
#include "frequency_file.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <variant>

namespace imdplan {
namespace {

// Reads a list of frequencies or ranges, one a line, from a file or standard input.
// readFrequencyFile picks the stream and readFrequencies strips each line of comments and white
// space, takes the text before the first comma or tab, and passes it to parseSpan. Each entry
// keeps its line number. The first bad line throws an InputError naming source and line, so a
// caller gets the whole list or none of it.
std::string_view firstField(std::string_view line, bool& hasMoreFields) {
    const std::size_t end = line.find_first_of(",\t");
    hasMoreFields = end != std::string_view::npos;
    std::string_view field = trim(line.substr(0, end));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = trim(field.substr(1, field.size() - 2));
    return field;
}

// Signs and points count as numeric so that a first row such as "-5,Name" reaches the parser and
// is reported, not skipped as a header.
bool startsLikeNumber(std::string_view field) {
    return !field.empty() && (std::isdigit(static_cast<unsigned char>(field.front())) ||
                              field.front() == '.' || field.front() == '-' || field.front() == '+');
}

} // namespace

std::vector<FileEntry> readFrequencies(std::istream& in, const std::string& name,
                                       bool allowRanges) {
    std::vector<FileEntry> entries;
    std::string text;
    std::size_t lineNumber = 0;
    bool seenContent = false;
    while (std::getline(in, text)) {
        ++lineNumber;
        std::string_view line = text;
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        line = line.substr(0, line.find('#'));
        // This also removes the carriage return that getline leaves on lines ending in CR LF.
        line = trim(line);
        if (line.empty())
            continue;
        bool hasMoreFields = false;
        const std::string_view field = firstField(line, hasMoreFields);
        const bool first = !seenContent;
        // Set before the header test, so only the first line with content can be a header; a
        // second one goes to parseSpan and fails.
        seenContent = true;
        // "Frequency,Name" and the like: a CSV's header names its columns.
        if (first && hasMoreFields && !startsLikeNumber(field))
            continue;
        const Parsed<Span> span = parseSpan(field, true);
        if (const auto* e = std::get_if<ParseError>(&span))
            throw InputError(name + ":" + std::to_string(lineNumber) + ": " + e->message);
        const Span s = std::get<Span>(span);
        if (!allowRanges && s.lo != s.hi)
            throw InputError(name + ":" + std::to_string(lineNumber) + ": '" + std::string(field) +
                             "' is a range; one frequency a line expected");
        entries.push_back({s, lineNumber});
    }
    // The loop ends the same way at end of file and on a read error, so this check keeps a partly
    // read list from being returned.
    if (in.bad())
        throw InputError(name + ": cannot be read");
    return entries;
}

std::vector<FileEntry> readFrequencyFile(const std::string& path, bool allowRanges) {
    if (path == "-")
        return readFrequencies(std::cin, "<stdin>", allowRanges);
    std::error_code error;
    // With the error_code overload a missing path does not throw here; it goes on to the open
    // below, which reports it.
    if (std::filesystem::is_directory(path, error))
        throw InputError(path + ": is a folder, not a file");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw InputError(path + ": cannot be opened");
    return readFrequencies(file, path, allowRanges);
}

} // namespace imdplan
