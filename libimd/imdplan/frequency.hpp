// Frequencies as coordinators write them: MHz by default, or with a unit.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace imdplan {

using Hz = std::uint64_t;

// An inclusive span of frequencies; a single frequency has lo == hi.
struct Span {
    Hz lo = 0;
    Hz hi = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// What went wrong with a text, without saying where it came from: the caller
// adds the option or the file and line.
struct ParseError {
    std::string message;
};

template <class T> using Parsed = std::variant<T, ParseError>;

// A frequency in Hz from "470.125", "470.125M", "470125k", "470125000Hz",
// "0.5 GHz": a bare number is MHz; units k/K/kHz, M/MHz, G/GHz, Hz (the long
// forms in any case). The value must be a whole number of Hz that fits in
// 64 bits; it is converted exactly, without floating point.
Parsed<Hz> parseFrequency(std::string_view text);

// "470-608" (ends inclusive, each end with its own unit). With allowSingle a
// lone frequency is the span of that one frequency. A span whose start lies
// above its end is empty and refused.
Parsed<Span> parseSpan(std::string_view text, bool allowSingle);

// The text without white space at either end.
std::string_view trim(std::string_view text);

// MHz with four decimals ("470.1250"), or with as many more (up to six) as
// the frequency needs, so that the text converts back to exactly the same Hz.
std::string formatMhz(Hz hz);

// "470.0000-608.0000" or a single frequency.
std::string formatSpan(const Span& span);

} // namespace imdplan
