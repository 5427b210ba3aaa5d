// Plain models of the scanner core's fast code, shared by the unit tests and
// the fuzz targets: each states a rule as directly as it reads.
#pragma once

#include <algorithm>
#include <belvane/scan_file.h>
#include <cstddef>
#include <string>
#include <vector>

namespace belvane::test {

// The list's items, in order, to compare with what a rule gives.
inline std::vector<std::string> Items(const LevelTexts& list) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < list.count(); ++i) {
        items.emplace_back(list.item(i));
    }
    return items;
}

// The reading rules as plainly as they read: lines, six fields dropped,
// trimmed, joined with ", ", then split character by character. The model
// for the in-place reader.
inline std::vector<std::string> ModelItems(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = start;
        while (end < file.size() && file[end] != '\r' && file[end] != '\n') {
            ++end;
        }
        lines.push_back(file.substr(start, end - start));
        if (end < file.size() && file[end] == '\r' && end + 1 < file.size() &&
            file[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
    auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::string joined;
    for (std::string line : lines) {
        for (int field = 0; field < 6; ++field) {
            const std::size_t comma = line.find(',');
            if (comma != std::string::npos) {
                line.erase(0, comma + 1);
            }
        }
        while (!line.empty() && low(line.front())) {
            line.erase(0, 1);
        }
        while (!line.empty() && low(line.back())) {
            line.pop_back();
        }
        joined += line + ", ";
    }
    if (joined.size() >= 2) {
        joined.resize(joined.size() - 2);
    }

    // A NUL ends the text.
    const std::string text = joined.substr(0, joined.find('\0'));
    auto skippable = [&text](std::size_t i) {
        return i < text.size() && text[i] >= 1 && static_cast<unsigned char>(text[i]) <= 32;
    };
    std::vector<std::string> items;
    std::size_t p = 0;
    while (skippable(p)) {
        ++p;
    }
    while (p < text.size()) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < text.size()) {
                if (text[p] == '"') {
                    if (p + 1 < text.size() && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            while (p < text.size() && text[p] != ',' && !low(text[p])) {
                item += text[p++];
            }
        }
        items.push_back(item);
        while (skippable(p)) {
            ++p;
        }
        if (p < text.size() && text[p] == ',') {
            if (p + 1 == text.size()) {
                items.emplace_back();
            }
            ++p;
            while (skippable(p)) {
                ++p;
            }
        }
    }
    return items;
}

// The peak rule bin by bin, as plainly as it reads, as the model for FindPeaks.
inline std::vector<int> ModelPeaks(const std::vector<double>& levels) {
    const int highIndex = static_cast<int>(levels.size()) - 1;
    std::vector<int> peaks;
    for (int i = 0; i <= highIndex; ++i) {
        bool candidate = true;
        double nmax = -127.0;
        double nmin = 127.0;
        for (int k = 0; k <= 10; ++k) {
            const int c = i + k - 5;
            if (c == i || c < 0 || c >= highIndex) {
                continue;
            }
            if (levels[c] > levels[i] || (levels[c] == levels[i] && c > i)) {
                candidate = false;
                break;
            }
            nmax = std::max(nmax, levels[c]);
            nmin = std::min(nmin, levels[c]);
        }
        if (candidate && nmax - nmin >= 5.0) {
            peaks.push_back(i);
        }
    }
    return peaks;
}

} // namespace belvane::test
