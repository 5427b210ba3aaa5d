#include <algorithm>
#include <belvane/color.h>
#include <belvane/waterfall.h>
#include <cmath>
#include <cstring>

namespace belvane {
namespace {

// Blue component of every waterfall pixel.
constexpr std::uint8_t kWaterfallBlue = 110;
// Range a row's colours always span at least, dB: min starts at 0, max at -120.
constexpr double kRowMinStart = 0.0;
constexpr double kRowMaxStart = -120.0;

// round(component * e) (halves to even), taken modulo 256.
std::uint32_t ScaleComponent(std::uint32_t component, double e) {
    const double scaled = std::nearbyint(static_cast<double>(component) * e);
    if (!std::isfinite(scaled)) {
        return 0;
    }
    double wrapped = std::fmod(scaled, 256.0);
    if (wrapped < 0) {
        wrapped += 256.0;
    }
    return static_cast<std::uint32_t>(wrapped);
}

std::size_t StrideFor(int width) {
    // Rows start on 4-byte boundaries, as QImage expects of outside buffers.
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

} // namespace

std::uint32_t WaterfallColor(double max, double min, double level, std::int32_t wfColor) {
    const double range = max - min;
    const double e = range == 0.0 ? 1.0 : (level - min) / range;
    const Rgb setting = ColorToRgb(wfColor);
    const Rgb pixel = {static_cast<std::uint8_t>(ScaleComponent(setting.red, e)),
                       static_cast<std::uint8_t>(ScaleComponent(setting.green, e)), kWaterfallBlue};
    return static_cast<std::uint32_t>(RgbToColor(pixel));
}

WaterfallImage::WaterfallImage(int width, int height) {
    resize(width, height);
}

std::uint32_t WaterfallImage::pixel(int x, int y) const {
    const std::uint8_t* p =
        m_pixels.data() + static_cast<std::size_t>(y) * m_stride + static_cast<std::size_t>(x) * 3;
    return static_cast<std::uint32_t>(RgbToColor({p[0], p[1], p[2]}));
}

void WaterfallImage::setPixel(int x, int y, std::uint32_t color) {
    std::uint8_t* p =
        m_pixels.data() + static_cast<std::size_t>(y) * m_stride + static_cast<std::size_t>(x) * 3;
    const Rgb rgb = ColorToRgb(static_cast<std::int32_t>(color));
    p[0] = rgb.red;
    p[1] = rgb.green;
    p[2] = rgb.blue;
}

void WaterfallImage::resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_width && height == m_height && !m_pixels.empty()) {
        return;
    }
    const std::size_t stride = StrideFor(width);
    // At least one byte, so data() is never null for QImage.
    std::vector<std::uint8_t> pixels(
        std::max<std::size_t>(stride * static_cast<std::size_t>(height), 1), 0xFF);
    const int keepRows = std::min(height, m_height);
    const std::size_t keepBytes = static_cast<std::size_t>(std::min(width, m_width)) * 3;
    for (int y = 0; y < keepRows; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * stride,
                    m_pixels.data() + static_cast<std::size_t>(y) * m_stride, keepBytes);
    }
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
    m_stride = stride;
}

void WaterfallImage::moveDown() {
    if (m_height < 2) {
        return;
    }
    std::memmove(m_pixels.data() + m_stride, m_pixels.data(),
                 m_stride * static_cast<std::size_t>(m_height - 1));
}

void AddWaterfallRow(WaterfallImage& image, std::span<const double> levels, std::int32_t wfColor) {
    double min = kRowMinStart;
    double max = kRowMaxStart;
    for (const double level : levels) {
        if (min > level) {
            min = level;
        }
        if (max < level) {
            max = level;
        }
    }
    image.moveDown();
    if (levels.empty() || image.height() == 0) {
        return;
    }
    // Pixel x shows bin x * n / width, as a nearest-neighbour stretch of the
    // sweep's row would; only those bins are coloured.
    const std::size_t n = levels.size();
    const auto w = static_cast<std::size_t>(image.width());
    for (std::size_t x = 0; x < w; ++x) {
        image.setPixel(static_cast<int>(x), 0,
                       WaterfallColor(max, min, levels[x * n / w], wfColor));
    }
}

} // namespace belvane
