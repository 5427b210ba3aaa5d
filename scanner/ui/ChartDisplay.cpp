/*
 * Carries sweep data, settings and mouse movement into the spectrum chart. FillSeries replaces the
 * points of the three series and passes on the value ranges for the automatic axis, while
 * ApplyChartSettings decides what is visible and which axis range holds. The mouse handlers keep
 * the inside flag and the cursor position, which DrawChartCursor hands to the chart before it
 * repaints.
 */
#include "ChartDisplay.h"

#include "HandlerBoundary.h"
#include "LevelChart.h"

#include <belvane/color.h>
#include <belvane/readouts.h>
#include <belvane/scan_file.h>
#include <belvane/settings.h>

namespace {

QColor toQColor(std::int32_t stored) {
    const belvane::Rgb rgb = belvane::ColorToRgb(stored);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// Puts the points into the graph, overwriting them in place (no allocation)
// when the bin count is the last sweep's; returns the values' range for the
// automatic axis.
QCPRange fillGraph(QCPGraph& graph, const double* keys, const double* values, std::size_t n,
                   bool ascending) {
    QCPGraphDataContainer& points = *graph.data();
    // Writing through the iterators doesn't sort, and the container has to stay ordered by key, so
    // descending keys take the other branch even when the count matches.
    if (ascending && static_cast<std::size_t>(points.size()) == n) {
        auto it = points.begin();
        for (std::size_t i = 0; i < n; ++i, ++it) {
            it->key = keys[i];
            it->value = values[i];
        }
    } else {
        QVector<QCPGraphData> fresh(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i) {
            fresh[static_cast<qsizetype>(i)].key = keys[i];
            fresh[static_cast<qsizetype>(i)].value = values[i];
        }
        // The flag tells the container whether the points are already sorted; with false it sorts
        // them itself.
        points.set(fresh, ascending);
    }
    // Needs at least one value; FillSeries handles the empty sweep without calling this.
    double lower = values[0];
    double upper = values[0];
    for (std::size_t i = 1; i < n; ++i) {
        lower = values[i] < lower ? values[i] : lower;
        upper = values[i] > upper ? values[i] : upper;
    }
    return QCPRange(lower, upper);
}

} // namespace

ChartDisplay::ChartDisplay(LevelChart& chart) : CursorWatcher(chart), m_chart(chart) {}

void ChartDisplay::FillSeries(const belvane::SweepArrays& arrays, std::int32_t levelColor,
                                 std::int32_t maxColor) {
    // HighIndex is the last used index, not a count: 4 means five points, and a negative one means
    // an empty sweep.
    const std::size_t n = arrays.HighIndex < 0 ? 0 : static_cast<std::size_t>(arrays.HighIndex) + 1;
    const double* keys = arrays.BinFrequencies.data();
    // The bin frequencies run from FromMHZ to TillMHZ in equal steps, so they
    // descend when the range was typed from high to low; the chart keeps its
    // points in ascending frequency order and then sorts them.
    const bool ascending = n < 2 || keys[0] <= keys[n - 1];
    if (n == 0) {
        for (QCPGraph* graph : {m_chart.Series1(), m_chart.Series2(), m_chart.Series3()}) {
            graph->data()->clear();
        }
        m_chart.setLevelRanges({}, {}, false);
    } else {
        const QCPRange levels =
            fillGraph(*m_chart.Series1(), keys, arrays.Levels.data(), n, ascending);
        const QCPRange maxima =
            fillGraph(*m_chart.Series2(), keys, arrays.MaxLevels.data(), n, ascending);
        m_chart.setLevelRanges(levels, maxima, true);

        QVector<QCPGraphData> peaks;
        for (std::size_t i = 0; i < n; ++i) {
            // A peak takes its height from Levels, so its dot sits on the curve of Series1 and not
            // on the maxima. Peaks are collected in bin order, which is why the same ascending
            // flag applies to them.
            if (arrays.PeakFlags[i]) {
                peaks.append({keys[i], arrays.Levels[i]});
            }
        }
        m_chart.Series3()->data()->set(peaks, ascending);
    }
    m_chart.setSeriesColours(toQColor(levelColor), toQColor(maxColor));
}

void ChartDisplay::ApplyChartSettings(const belvane::ScanSettings& settings) {
    m_chart.Series2()->setVisible(settings.DrawMaxPower);
    if (settings.AutoAxis) {
        m_chart.setLevelAxisAutomatic(true);
    } else {
        m_chart.setLevelAxisMinimum(settings.MinDb);
        m_chart.setLevelAxisMaximum(settings.MaxDb);
    }
    m_chart.Series3()->setVisible(settings.MarkPeaks);
    m_chart.yAxis->setVisible(settings.LeftAxis);
    m_chart.xAxis->setVisible(settings.BottomAxis);
}

void ChartDisplay::DrawChartCursor() {
    // The tool tip doubles as storage for the read-out: Chart1MouseMove writes it and this reads
    // it back, so a redraw without mouse movement shows the last text.
    m_chart.setCursorOverlay(m_mouseInside, m_cursor, m_chart.toolTip());
    m_chart.repaintChart();
}

void ChartDisplay::Chart1MouseEnter() {
    // Nothing is drawn yet, since m_cursor still holds the position of an earlier move.
    m_mouseInside = true;
}

void ChartDisplay::Chart1MouseLeave() {
    m_mouseInside = false;
    m_chart.hideCursorOverlay();
    m_chart.repaintChart();
}

void ChartDisplay::Chart1MouseMove(int X, int Y) {
    const double frequency = m_chart.xAxis->pixelToCoord(X);
    const double level = m_chart.yAxis->pixelToCoord(Y);
    // Text and position must both be set before DrawChartCursor, which reads them.
    m_chart.setToolTip(QString::fromStdString(belvane::ChartReadout(frequency, level)));
    m_cursor = QPoint(X, Y);
    DrawChartCursor();
}
