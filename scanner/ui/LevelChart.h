#pragma once

#include <QString>
#include <qcustomplot.h>

// The spectrum chart: three graphs over one frequency axis, a level axis that
// is either automatic or fixed, and a cursor drawn over the finished plot.
// QCustomPlot accepts any range; the checks that refuse an inverted fixed
// level range live here.
class LevelChart : public QCustomPlot {
    Q_OBJECT

public:
    explicit LevelChart(QWidget* parent);

    QCPGraph* Series1() const { return m_series[0]; }
    QCPGraph* Series2() const { return m_series[1]; }
    QCPGraph* Series3() const { return m_series[2]; }

    // Automatic: the level range follows the visible data at every repaint.
    void setLevelAxisAutomatic(bool automatic);
    // Fixed range ends; each is checked against the other end as it stands.
    void setLevelAxisMinimum(double value);
    void setLevelAxisMaximum(double value);

    // Level ranges of the data just handed to Series1 and Series2, measured
    // while filling them so that an automatic axis needs no extra pass.
    void setLevelRanges(QCPRange levels, QCPRange maxima, bool valid);

    // Pens of the live trace and of the held maximums; the maximums are drawn
    // 77% transparent so that they sit behind the live trace.
    void setSeriesColours(const QColor& levels, const QColor& maxima);

    // Rescales the automatic axes and renders the plot at once.
    void repaintChart();

    // The cursor is drawn over the plot only, never into exported pictures.
    void setCursorOverlay(bool visible, QPoint position, const QString& text);
    void hideCursorOverlay();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCPGraph* m_series[3] = {};
    bool m_levelAuto = false;
    QCPRange m_levelRange;
    QCPRange m_maxRange;
    bool m_rangesValid = false;
    bool m_cursorVisible = false;
    QPoint m_cursorPos;
    QString m_cursorText;
};
