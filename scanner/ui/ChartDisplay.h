#pragma once

#include "Widgets.h"

#include <QPoint>
#include <cstdint>

class LevelChart;

namespace belvane {
struct ScanSettings;
struct SweepArrays;
} // namespace belvane

// The chart glue: what a sweep and the mouse do to the spectrum chart
// Chart1. It refills the three series from the sweep's arrays, applies the
// check boxes and menu marks, and draws the cursor with its read-out while
// the mouse is over the chart (it watches the chart's mouse events itself).
class ChartDisplay : public CursorWatcher {
public:
    explicit ChartDisplay(LevelChart& chart);

    // Levels and MaxLevels over BinFrequencies in the two colours (stored
    // colour numbers), the marked peaks as green dots.
    void FillSeries(const belvane::SweepArrays& arrays, std::int32_t levelColor,
                    std::int32_t maxColor);
    // "Maximums", "Auto dB" (else the fixed range MinDb..MaxDb, which raises
    // belvane::Error when inverted), "Mark peaks" and the two axes.
    void ApplyChartSettings(const belvane::ScanSettings& settings);
    // Repaints the chart, then draws the cursor if the mouse is inside.
    void DrawChartCursor();

    void Chart1MouseEnter();
    void Chart1MouseLeave();
    void Chart1MouseMove(int X, int Y);

    bool mouseInside() const { return m_mouseInside; }

protected:
    void mouseEntered() override { Chart1MouseEnter(); }
    void mouseLeft() override { Chart1MouseLeave(); }
    void mouseMoved(int x, int y) override { Chart1MouseMove(x, y); }

private:
    LevelChart& m_chart;
    bool m_mouseInside = false; // ChartMouseInside
    QPoint m_cursor;            // ChartCursor
};
