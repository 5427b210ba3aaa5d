// SPDX-License-Identifier: MIT
#include "frequency.hpp"

#include <array>
#include <cctype>
#include <limits>

namespace imdplan {
namespace {

// Converts between frequency text and whole Hz using integers only, so no rounding can creep in.
// parseSpan cuts its text at the dash and gives each end to parseFrequency, which reads digits, an
// optional fraction and a unit. Failures come back as a ParseError quoting the trimmed input, not
// as exceptions. formatMhz goes the other way and formatSpan builds on it.
constexpr Hz kMaxHz = std::numeric_limits<Hz>::max();

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Decimal exponent of a unit: Hz 0, k 3, M 6, G 9; -1 for an unknown unit.
int unitExponent(std::string_view unit) {
    if (unit.empty())
        return 6; // coordinators think in MHz
    // The single letter k is taken in either case, but M and G only as capitals, so "470m" is
    // refused as an unknown unit.
    if (unit == "k" || unit == "K" || equalsIgnoringCase(unit, "kHz"))
        return 3;
    if (unit == "M" || equalsIgnoringCase(unit, "MHz"))
        return 6;
    if (unit == "G" || equalsIgnoringCase(unit, "GHz"))
        return 9;
    if (equalsIgnoringCase(unit, "Hz"))
        return 0;
    return -1;
}

std::string quoted(std::string_view text) {
    std::string out(1, '\'');
    out += text;
    out += '\'';
    return out;
}

// value = value * 10 + digit, false on overflow.
bool appendDigit(Hz& value, int digit) {
    // Rearranged so that the test itself cannot overflow. The maximum ends in 5: with value
    // 1844674407370955161 a digit 5 still fits, but for a digit 6 the limit drops to
    // 1844674407370955160 and the call fails, leaving value unchanged.
    if (value > (kMaxHz - static_cast<Hz>(digit)) / 10)
        return false;
    value = value * 10 + static_cast<Hz>(digit);
    return true;
}

} // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

Parsed<Hz> parseFrequency(std::string_view text) {
    const std::string_view original = trim(text);
    std::string_view rest = original;
    std::size_t pos = 0;
    std::string_view whole;
    std::string_view fraction;
    while (pos < rest.size() && std::isdigit(static_cast<unsigned char>(rest[pos])))
        ++pos;
    whole = rest.substr(0, pos);
    if (pos < rest.size() && rest[pos] == '.') {
        const std::size_t start = ++pos;
        while (pos < rest.size() && std::isdigit(static_cast<unsigned char>(rest[pos])))
            ++pos;
        fraction = rest.substr(start, pos - start);
    }
    // One side of the point is enough: ".5" and "470." are both accepted, a lone "." is not.
    if (whole.empty() && fraction.empty()) {
        if (original.empty())
            return ParseError{"no frequency given"};
        return ParseError{quoted(original) + " is not a frequency"};
    }
    const std::string_view unit = trim(rest.substr(pos));
    const int exponent = unitExponent(unit);
    // An empty unit means MHz and never gets here, so unit.front() below always has a character to
    // read.
    if (exponent < 0) {
        // A second number or a sign is not a unit: say what the text is.
        if (std::isdigit(static_cast<unsigned char>(unit.front())) || unit.front() == '.' ||
            unit.front() == '-' || unit.front() == '+' || unit.front() == ',')
            return ParseError{quoted(original) + " is not a frequency"};
        std::string message = "unknown unit ";
        message += quoted(unit) + " in " + quoted(original);
        message += " (use k, M, G or Hz; a bare number is MHz)";
        return ParseError{message};
    }

    const std::string overflow = quoted(original) + " is above the largest frequency, 2^64 - 1 Hz";
    // Whole and fraction digits run into one integer, and the unit's exponent says how many
    // decimal places it must hold. "470.125" in MHz gives 470, then 470125, and three padding
    // zeros make 470125000.
    Hz value = 0;
    for (char c : whole)
        if (!appendDigit(value, c - '0'))
            return ParseError{overflow};
    // Digits beyond the exponent would be parts of a Hz, so they must be zero: "1.0Hz" passes and
    // "1.5Hz" fails.
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        const int digit = fraction[i] - '0';
        if (static_cast<int>(i) < exponent) {
            if (!appendDigit(value, digit))
                return ParseError{overflow};
        } else if (digit != 0) {
            return ParseError{quoted(original) + " is finer than 1 Hz"};
        }
    }
    // Does nothing when the fraction already has as many digits as the exponent, or more.
    for (int i = static_cast<int>(fraction.size()); i < exponent; ++i)
        if (!appendDigit(value, 0))
            return ParseError{overflow};
    return value;
}

Parsed<Span> parseSpan(std::string_view text, bool allowSingle) {
    const std::string_view original = trim(text);
    const std::size_t dash = original.find('-');
    if (dash == std::string_view::npos) {
        if (!allowSingle)
            return ParseError{quoted(original) + " is not a range; write START-END, e.g. 470-608"};
        Parsed<Hz> f = parseFrequency(original);
        if (auto* e = std::get_if<ParseError>(&f))
            return *e;
        return Span{std::get<Hz>(f), std::get<Hz>(f)};
    }
    // A second dash or a blank end is refused here, so "-5" is reported as a bad range rather than
    // a negative number.
    if (original.find('-', dash + 1) != std::string_view::npos ||
        trim(original.substr(0, dash)).empty() || trim(original.substr(dash + 1)).empty())
        return ParseError{quoted(original) + " is not a range START-END"};
    Parsed<Hz> lo = parseFrequency(original.substr(0, dash));
    if (auto* e = std::get_if<ParseError>(&lo))
        return *e;
    Parsed<Hz> hi = parseFrequency(original.substr(dash + 1));
    if (auto* e = std::get_if<ParseError>(&hi))
        return *e;
    // A unit on one end does not carry over to the other. "470-608k" is 470000000 to 608000 Hz and
    // ends up here. Equal ends are allowed.
    if (std::get<Hz>(lo) > std::get<Hz>(hi))
        return ParseError{quoted(original) + " is an empty range (start above end)"};
    return Span{std::get<Hz>(lo), std::get<Hz>(hi)};
}

std::string formatMhz(Hz hz) {
    std::string text = std::to_string(hz / 1000000) + ".";
    std::array<char, 6> digits{};
    Hz fraction = hz % 1000000;
    // Filling from the right keeps leading zeros: 470012500 has the fraction 12500, stored as
    // 012500.
    for (int i = 5; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    // Only the fifth and sixth decimals can be dropped, and only while they are zero: 470012500
    // prints as 470.0125, but 470000001 keeps all six as 470.000001.
    std::size_t shown = 6;
    while (shown > 4 && digits[shown - 1] == '0')
        --shown;
    text.append(digits.data(), shown);
    return text;
}

std::string formatSpan(const Span& span) {
    if (span.lo == span.hi)
        return formatMhz(span.lo);
    return formatMhz(span.lo) + "-" + formatMhz(span.hi);
}

} // namespace imdplan
