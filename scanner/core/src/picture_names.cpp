/*
 * Builds a .bmp file name from two frequencies, a time and a date. LocalLongTime and
 * LocalShortDate format the current local time by the C locale in force, while PictureBaseName
 * works only on the texts it is given. It strips colons from the time and the first kind of
 * non-digit character from the date.
 */
#include <belvane/picture_names.h>
#include <ctime>

namespace belvane {
namespace {

std::string LocalTimeText(bool date) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[128];
#if defined(__GNUC__) && !defined(__clang__)
// The short date is the locale's own choice, two-digit year included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
#endif
    const std::size_t n = date ? std::strftime(buffer, sizeof buffer, "%x", &local)
                               : std::strftime(buffer, sizeof buffer, "%X", &local);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // strftime returns 0 when the text does not fit, leaving the buffer unspecified, so the length
    // must come from n.
    return std::string(buffer, n);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray
// continuation byte, which then counts as a character of its own).
std::size_t SequenceLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xF0) {
        return 4;
    }
    if (byte >= 0xE0) {
        return 3;
    }
    if (byte >= 0xC0) {
        return 2;
    }
    return 1;
}

std::string RemoveAll(std::string_view text, std::string_view part) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // An empty part would match everywhere and advance by 0, looping forever; a date of digits
        // alone passes one.
        if (!part.empty() && text.substr(i, part.size()) == part) {
            i += part.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

} // namespace

std::string LocalLongTime() {
    return LocalTimeText(false);
}

std::string LocalShortDate() {
    return LocalTimeText(true);
}

std::string PictureBaseName(std::int64_t fromHz, std::int64_t tillHz, std::string_view longTime,
                            std::string_view shortDate) {
    std::string_view separator;
    for (std::size_t i = 0; i < shortDate.size(); ++i) {
        if (!IsDigit(shortDate[i])) {
            separator = shortDate.substr(i, SequenceLength(shortDate[i]));
            break;
        }
    }
    // For example, 100, 200, "14:05:09" and "1/2/3" give "100-200_140509_123.bmp".
    return std::to_string(fromHz) + '-' + std::to_string(tillHz) + '_' + RemoveAll(longTime, ":") +
           '_' + RemoveAll(shortDate, separator) + ".bmp";
}

} // namespace belvane
