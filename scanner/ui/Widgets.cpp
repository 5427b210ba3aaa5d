/*
 * Small widgets that leave the decisions to their owner: a whole-number field, a paint surface, a
 * drag bar and a mouse watcher. PaintBox and SplitterBar report through callbacks that may be
 * unset, while CursorWatcher calls virtual methods of its subclass. CursorWatcher gets moves
 * without a pressed button only if its surface tracks the mouse, as PaintBox does.
 */
#include "Widgets.h"

#include "HandlerBoundary.h"

#include <QMouseEvent>
#include <QPainter>

NumberField::NumberField(qint64 lower, qint64 upper, qint64 fallback, qint64 step, QWidget* parent)
    : QDoubleSpinBox(parent), m_fallback(fallback) {
    setDecimals(0);
    // The range must precede setValue, which clamps: under the spin box's default maximum of about
    // 100, a fallback of 24000000 would be lost.
    setRange(static_cast<double>(lower), static_cast<double>(upper));
    setSingleStep(static_cast<double>(step));
    setValue(static_cast<double>(fallback));
}

QValidator::State NumberField::validate(QString&, int&) const {
    // Every text is kept as typed; valueFromText decides what it is worth.
    return QValidator::Acceptable;
}

double NumberField::valueFromText(const QString& text) const {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Empty text, "2.5", "1e6" and numbers beyond 64 bits all end here. A valid integer is clamped
    // instead: 250 in a field of 0 to 100 gives 100.
    if (!ok) {
        return static_cast<double>(m_fallback);
    }
    return std::clamp(static_cast<double>(v), minimum(), maximum());
}

QString NumberField::textFromValue(double value) const {
    return QString::number(static_cast<qint64>(value));
}

void NumberField::fixup(QString&) const {}

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // Qt no longer erases the background, so onPaint has to cover the whole box.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (onPaint) {
        onPaint(painter);
    }
}

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SizeVerCursor);
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_dragging = true;
    // Global coordinates, because the bar itself may move during the drag and shift its local
    // ones.
    m_lastY = event->globalPosition().toPoint().y();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        return;
    }
    const int y = event->globalPosition().toPoint().y();
    if (y != m_lastY && onDrag) {
        // Reports the step since the last event, not the total: a press at 300 followed by 310 and
        // 305 gives 10, then -5.
        onDrag(y - m_lastY);
    }
    m_lastY = y;
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button leaves the drag running. A left click without movement still
    // reaches onMoved.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        return;
    }
    m_dragging = false;
    if (onMoved) {
        onMoved();
    }
}

CursorWatcher::CursorWatcher(QWidget& surface) : m_surface(surface) {
    m_surface.installEventFilter(this);
}

bool CursorWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_surface) {
        return false;
    }
    RunHandler([&] {
        if (event->type() == QEvent::Enter) {
            mouseEntered();
        } else if (event->type() == QEvent::Leave) {
            mouseLeft();
        } else if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            mouseMoved(at.x(), at.y());
        }
    });
    // False lets the surface handle the event too, after the watcher has seen it.
    return false;
}
