#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace belvane {

// Default size of the waterfall image in pixels.
inline constexpr int kWaterfallWidth = 1920;
inline constexpr int kWaterfallHeight = 1080;

// Colour of one waterfall pixel: e = (level - min) / (max - min) (1.0 when
// max equals min); red = round(R * e) mod 256 and green = round(G * e) mod
// 256 with R, G the red and green of wfColor (halves to even); blue is 110.
// Result encoded with red in the lowest byte.
std::uint32_t WaterfallColor(double max, double min, double level, std::int32_t wfColor);

// A 24-bit RGB image, bytes R, G, B per pixel, rows of `stride()` bytes (a
// multiple of 4), row 0 at the top. Qt can show it without copying:
// QImage(data(), width(), height(), stride(), QImage::Format_RGB888).
class WaterfallImage {
public:
    // A white image of the given size.
    WaterfallImage(int width = kWaterfallWidth, int height = kWaterfallHeight);

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t stride() const { return m_stride; }
    std::uint8_t* data() { return m_pixels.data(); }
    const std::uint8_t* data() const { return m_pixels.data(); }

    // Colour of a pixel, red in the lowest byte.
    std::uint32_t pixel(int x, int y) const;
    void setPixel(int x, int y, std::uint32_t color);

    // New size; pixels keep their place counted from the top-left corner, new
    // area is white. No change when the size is the same. Sizes below 0 count
    // as 0. The data pointer may change.
    void resize(int width, int height);

    // Rows 0 .. H-2 become rows 1 .. H-1; row 0 keeps its old pixels.
    void moveDown();

private:
    int m_width = 0;
    int m_height = 0;
    std::size_t m_stride = 0;
    std::vector<std::uint8_t> m_pixels;
};

// One sweep's row, steps 2 to 5 of adding a waterfall row: min starts at 0 dB
// and max at -120 dB and widen to the levels; the image moves down by one row;
// row 0 gets the levels' colours scaled to the image width. Only the levels
// that land on a pixel are coloured, so a wide sweep costs one pass for
// min/max plus one colour per pixel. The time marker is drawn by the windows.
void AddWaterfallRow(WaterfallImage& image, std::span<const double> levels, std::int32_t wfColor);

} // namespace belvane
