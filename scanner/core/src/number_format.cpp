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

char LocaleDecimalSeparator() {
    const std::lconv* conv = std::localeconv();
    if (conv != nullptr && conv->decimal_point != nullptr && conv->decimal_point[0] != '\0' &&
        conv->decimal_point[1] == '\0') {
        return conv->decimal_point[0];
    }
    return '.';
}

// Fixed notation with `decimals` digits, always '.' and independent of the C locale.
std::string ToFixed(double value, int decimals) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

} // namespace

char DecimalSeparator() {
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
    if (conv != nullptr && conv->thousands_sep != nullptr && conv->thousands_sep[0] != '\0' &&
        conv->thousands_sep[1] == '\0') {
        return conv->thousands_sep[0];
    }
    return ',';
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

    const bool negative = std::signbit(value) && !(integerPart == "0" && fraction.empty());
    std::string text;
    if (negative) {
        text += '-';
    }
    const char thousands = ThousandSeparator();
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
