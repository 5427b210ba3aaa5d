#pragma once

#include <QDoubleSpinBox>
#include <QWidget>
#include <functional>

class QPainter;
class QString;

// A whole-number field of up to 53 bits (frequencies beyond 2^31 Hz among
// them), kept in a double, which holds such integers exactly. Any text may be
// typed (the key filter of the window decides which characters get through);
// a text that is no integer counts as the field's fallback value, and a value
// is clamped to the range where the field has one.
class NumberField : public QDoubleSpinBox {
public:
    NumberField(qint64 lower, qint64 upper, qint64 fallback, qint64 step, QWidget* parent);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;
    // Plain integer text ('-' and ASCII digits, no grouping), the only form
    // valueFromText and the key filter take, whatever the locale writes.
    QString textFromValue(double value) const override;
    void fixup(QString& input) const override;

private:
    qint64 m_fallback;
};

// A surface that leaves its painting to the window that owns it.
class PaintBox : public QWidget {
public:
    explicit PaintBox(QWidget* parent);
    std::function<void(QPainter&)> onPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Watches the mouse over a surface that draws a cursor: the pointer
// entering, leaving and moving, each handled inside the handler boundary
// (HandlerBoundary.h). The surface's other events pass on untouched.
class CursorWatcher : public QObject {
public:
    explicit CursorWatcher(QWidget& surface);

protected:
    virtual void mouseEntered() = 0;
    virtual void mouseLeft() = 0;
    virtual void mouseMoved(int x, int y) = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_surface;
};

// The 3-pixel bar between chart and waterfall. Dragging it reports the
// vertical distance moved; releasing it reports the end of the drag.
class SplitterBar : public QWidget {
public:
    explicit SplitterBar(QWidget* parent);
    std::function<void(int)> onDrag;
    std::function<void()> onMoved;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    int m_lastY = 0;
};
