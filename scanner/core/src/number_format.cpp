/*
 * Formats numbers with std::to_chars, which ignores the locale, and puts the separators in
 * afterwards. The decimal separator comes from one atomic override shared by all threads or, while
 * that is 0, from the C locale; the thousands separator has no override.
 */
#include <atomic>
#include <belvane/number_format.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <string>

namespace belvane {
namespace {

// 0 means "not set": ask the locale.
std::atomic<char> g_decimalSeparator{0};

// A separator of the C locale's numeric settings when it is one byte, else
// the fallback.
char OneByteOr(const char* separator, char fallback) {
    // The second byte is read only once the first is known not to end the string. A multi-byte
    // UTF-8 separator does not fit a char and gives the fallback, as does an empty one.
    if (separator != nullptr && separator[0] != '\0' && separator[1] == '\0') {
        return separator[0];
    }
    return fallback;
}

char LocaleDecimalSeparator() {
    const std::lconv* conv = std::localeconv();
    return OneByteOr(conv != nullptr ? conv->decimal_point : nullptr, '.');
}

// Fixed notation with `decimals` digits, always '.' and independent of the C locale.
std::string ToFixed(double value, int decimals) {
    // The largest double has 309 digits before the point, so with a sign, the point and 3 decimals
    // it needs 314 characters.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

} // namespace

char DecimalSeparator() {
    // Loaded once, so the test and the result use the same value even if another thread changes it
    // in between.
    const char separator = g_decimalSeparator.load(std::memory_order_relaxed);
    return separator != 0 ? separator : LocaleDecimalSeparator();
}

void SetDecimalSeparator(char separator) {
    g_decimalSeparator.store(separator, std::memory_order_relaxed);
}

void UseLocaleDecimalSeparator() {
    g_decimalSeparator.store(0, std::memory_order_relaxed);
}

char ThousandSeparator() {
    const std::lconv* conv = std::localeconv();
    return OneByteOr(conv != nullptr ? conv->thousands_sep : nullptr, ',');
}

std::string FormatFixed3(double value) {
    std::string text = ToFixed(value, 3);
    const char separator = DecimalSeparator();
    if (separator != '.') {
        for (char& c : text) {
            if (c == '.') {
                c = separator;
            }
        }
    }
    return text;
}

std::string FormatGrouped(double value) {
    if (!std::isfinite(value)) {
        return ToFixed(value, 3);
    }
    std::string digits = ToFixed(std::fabs(value), 3);
    const std::size_t point = digits.find('.');
    std::string integerPart = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }

    // A value that rounds to zero loses its sign: -0.0004 becomes "0.000", then "0" with no
    // fraction.
    const bool negative = std::signbit(value) && !(integerPart == "0" && fraction.empty());
    std::string text;
    if (negative) {
        text += '-';
    }
    const char thousands = ThousandSeparator();
    // A separator goes where a multiple of three digits remains: 1234567 has 7, so before index 1
    // (6 left) and index 4 (3 left), giving 1,234,567.
    for (std::size_t i = 0; i < integerPart.size(); ++i) {
        if (i > 0 && (integerPart.size() - i) % 3 == 0) {
            text += thousands;
        }
        text += integerPart[i];
    }
    if (!fraction.empty()) {
        text += DecimalSeparator();
        text += fraction;
    }
    return text;
}

} // namespace belvane
