#include "LevelChart.h"

#include <belvane/error.h>
#include <belvane/number_format.h>

namespace {

// Axis labels in the chart's number format "#,##0.###", the same as the
// cursor read-out.
class GroupedTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return QString::fromStdString(belvane::FormatGrouped(tick));
    }
};

// A peak's dot: a filled circle 3 px across, painted once. Drawing it per
// peak as a pixmap costs a fraction of painting an ellipse each time, and
// one pass of a wide sweep can mark thousands of noise peaks.
QPixmap PeakDot(const QColor& colour) {
    QPixmap dot(5, 5);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(2.5, 2.5), 1.5, 1.5);
    return dot;
}

} // namespace

LevelChart::LevelChart(QWidget* parent) : QCustomPlot(parent) {
    setBackground(Qt::white);
    setMouseTracking(true);
    // The frequency axis carries up to millions of bins; cached tick labels
    // and plain polylines keep a repaint within the per-sweep budget.
    setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
    setNotAntialiasedElements(QCP::aePlottables);

    plotLayout()->setMargins(QMargins(0, 1, 0, 0));
    legend->setVisible(false);
    yAxis->setLabel("dB");
    xAxis->setLabel("Hz");
    yAxis->setRange(-120, 0);
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new GroupedTicker));
    yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new GroupedTicker));
    xAxis->ticker()->setTickCount(6);

    for (auto*& graph : m_series) {
        graph = addGraph(xAxis, yAxis);
    }

    setSeriesColours(QColor(0, 0, 255), QColor(255, 0, 0));
    Series1()->setLineStyle(QCPGraph::lsLine);
    Series1()->setScatterStyle(QCPScatterStyle::ssNone);
    Series2()->setLineStyle(QCPGraph::lsLine);
    Series2()->setScatterStyle(QCPScatterStyle::ssNone);

    const QColor peak(0, 128, 0);
    Series3()->setLineStyle(QCPGraph::lsNone);
    Series3()->setScatterStyle(QCPScatterStyle(PeakDot(peak)));
    Series3()->setPen(QPen(peak));
}

void LevelChart::setLevelAxisAutomatic(bool automatic) {
    m_levelAuto = automatic;
}

void LevelChart::setLevelAxisMinimum(double value) {
    if (value > yAxis->range().upper) {
        throw belvane::Error("Axis Minimum Value must be <= Maximum");
    }
    m_levelAuto = false;
    yAxis->setRangeLower(value);
}

void LevelChart::setLevelAxisMaximum(double value) {
    if (value < yAxis->range().lower) {
        throw belvane::Error("Axis Maximum Value must be >= Minimum");
    }
    m_levelAuto = false;
    yAxis->setRangeUpper(value);
}

void LevelChart::setSeriesColours(const QColor& levels, const QColor& maxima) {
    Series1()->setPen(QPen(levels));
    QColor behind = maxima;
    behind.setAlphaF(0.23f);
    Series2()->setPen(QPen(behind));
}

void LevelChart::setLevelRanges(QCPRange levels, QCPRange maxima, bool valid) {
    m_levelRange = levels;
    m_maxRange = maxima;
    m_rangesValid = valid;
}

void LevelChart::repaintChart() {
    bool found = false;
    const QCPRange keys = Series1()->getKeyRange(found);
    if (found) {
        xAxis->setRange(keys);
    }
    if (m_levelAuto && m_rangesValid) {
        QCPRange levels = m_levelRange;
        if (Series2()->visible()) {
            levels.expand(m_maxRange);
        }
        // A flat sweep still gets a visible span around its level.
        if (levels.size() <= 0.0) {
            levels = QCPRange(levels.lower - 1.0, levels.upper + 1.0);
        }
        yAxis->setRange(levels);
    }
    replot(QCustomPlot::rpImmediateRefresh);
}

void LevelChart::setCursorOverlay(bool visible, QPoint position, const QString& text) {
    m_cursorVisible = visible;
    m_cursorPos = position;
    m_cursorText = text;
}

void LevelChart::hideCursorOverlay() {
    m_cursorVisible = false;
}

void LevelChart::paintEvent(QPaintEvent* event) {
    QCustomPlot::paintEvent(event);
    if (!m_cursorVisible) {
        return;
    }
    QPainter painter(this);
    painter.setPen(QColor(255, 0, 0));
    painter.drawLine(m_cursorPos.x(), 0, m_cursorPos.x(), height());
    painter.setPen(QColor(0, 0, 255));
    const QRect box(m_cursorPos.x() + 3, m_cursorPos.y() - 16, 1000, 1000);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, m_cursorText);
}
