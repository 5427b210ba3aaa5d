#pragma once

#include <cstdint>

namespace belvane {

// Colours as settings files store them: 32-bit integers with red in the
// lowest byte, green in the second and blue in the third; the top byte is
// not used.
inline constexpr std::int32_t kColorRed = 0x0000FF;
inline constexpr std::int32_t kColorLime = 0x00FF00;
inline constexpr std::int32_t kColorGreen = 0x008000;
inline constexpr std::int32_t kColorBlue = 0xFF0000;

// The three components of a colour.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb&) const = default;
};

// The components of a stored colour (its top byte is dropped).
constexpr Rgb ColorToRgb(std::int32_t color) {
    const auto bits = static_cast<std::uint32_t>(color);
    return {static_cast<std::uint8_t>(bits & 0xFFU), static_cast<std::uint8_t>((bits >> 8) & 0xFFU),
            static_cast<std::uint8_t>((bits >> 16) & 0xFFU)};
}

// The stored colour of three components.
constexpr std::int32_t RgbToColor(Rgb rgb) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(rgb.red) |
                                     (static_cast<std::uint32_t>(rgb.green) << 8) |
                                     (static_cast<std::uint32_t>(rgb.blue) << 16));
}

} // namespace belvane
