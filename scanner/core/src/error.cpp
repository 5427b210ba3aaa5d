#include <belvane/error.h>

namespace belvane {

std::string Excerpt(std::string_view text) {
    std::string quoted;
    std::size_t characters = 0;
    for (const char byte : text) {
        // A character starts at every byte that is no UTF-8 continuation
        // byte, so a cut never splits a character.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80 &&
            ++characters > kMaxQuotedCharacters) {
            return quoted + "...";
        }
        // A message is read as a C string (what()), which a NUL would end
        // right there: the error box would show a lone quote.
        if (byte == '\0') {
            quoted += kShownForNul;
        } else {
            quoted += byte;
        }
    }
    return quoted;
}

} // namespace belvane
