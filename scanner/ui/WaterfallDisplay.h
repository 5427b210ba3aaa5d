#pragma once

#include "Widgets.h"

#include <QImage>
#include <QPoint>
#include <belvane/waterfall.h>
#include <cstdint>
#include <functional>
#include <span>

class PaintBox;
class QPainter;

namespace belvane {
struct ScanSettings;
} // namespace belvane

// The waterfall glue: WaterfallImage, which gains one row per sweep, and its
// paint box WaterFall, onto which it is drawn scaled, with the cursor and
// the frequency read-out while the mouse is over it (it watches the box's
// mouse events and paints it itself). `settings` gives the window's current
// settings: the range for the read-out and "Limit waterfall to screen size".
class WaterfallDisplay : public CursorWatcher {
public:
    WaterfallDisplay(PaintBox& box, std::function<belvane::ScanSettings()> settings);

    // Gives WaterfallImage its size: the paint box's when limited to it,
    // else 1920 by 1080; pixels keep their place from the top-left corner.
    void sizeImage();
    // Adds the sweep's row at the top and, when `timeMarker`, writes the
    // local time into it (it then travels down with the image).
    void AddWaterfallRow(std::span<const double> levels, std::int32_t wfColor, bool timeMarker);
    // Repaints the paint box at once (image, then the cursor if inside).
    void DrawWaterfallCursor();

    void WaterFallMouseEnter();
    void WaterFallMouseLeave();
    void WaterFallMouseMove(int X, int Y);

    const belvane::WaterfallImage& image() const { return m_image; }
    // The image that shows WaterfallImage's pixels without copying them.
    QImage view();
    bool mouseInside() const { return m_mouseInside; }
    QPoint cursor() const { return m_cursor; }

protected:
    void mouseEntered() override { WaterFallMouseEnter(); }
    void mouseLeft() override { WaterFallMouseLeave(); }
    void mouseMoved(int x, int y) override { WaterFallMouseMove(x, y); }

private:
    void WaterFallPaint(QPainter& painter);

    PaintBox& m_box;
    std::function<belvane::ScanSettings()> m_settings;
    belvane::WaterfallImage m_image; // WaterfallImage
    bool m_mouseInside = false;      // WaterfallMouseInside
    QPoint m_cursor;                 // WaterfallCursor
};
