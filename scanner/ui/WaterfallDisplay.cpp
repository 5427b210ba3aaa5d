/*
 * Keeps the waterfall's pixels in m_image and shows them through the paint box. A sweep adds a row
 * to the image without painting; DrawWaterfallCursor then repaints the box, and the paint sizes
 * the image, stretches it over the box and lays the cursor on top. Mouse events change only the
 * cursor state and the tool tip before the same repaint, so the cursor never enters the image.
 */
#include "WaterfallDisplay.h"

#include "HandlerBoundary.h"
#include "Widgets.h"

#include <QPainter>
#include <belvane/picture_names.h>
#include <belvane/readouts.h>
#include <belvane/settings.h>

WaterfallDisplay::WaterfallDisplay(PaintBox& box, std::function<belvane::ScanSettings()> settings)
    : CursorWatcher(box), m_box(box), m_settings(std::move(settings)) {
    // The box keeps a callback holding `this`, so this object must outlive the box's last paint.
    m_box.onPaint = [this](QPainter& painter) { RunHandler([&] { WaterFallPaint(painter); }); };
}

QImage WaterfallDisplay::view() {
    // The stride is passed because QImage would otherwise assume rows padded to 4 bytes: 101
    // pixels take 303 bytes, and it would step 304. The result borrows m_image's memory, so take a
    // new view after a resize.
    return QImage(m_image.data(), m_image.width(), m_image.height(),
                  static_cast<qsizetype>(m_image.stride()), QImage::Format_RGB888);
}

void WaterfallDisplay::sizeImage() {
    if (m_settings().LimitWaterFall) {
        m_image.resize(m_box.width(), m_box.height());
    } else {
        m_image.resize(belvane::kWaterfallWidth, belvane::kWaterfallHeight);
    }
}

void WaterfallDisplay::AddWaterfallRow(std::span<const double> levels, std::int32_t wfColor,
                                       bool timeMarker) {
    // The row goes in before the time, which would otherwise be shifted down with the older rows.
    belvane::AddWaterfallRow(m_image, levels, wfColor);
    if (!timeMarker) {
        return;
    }
    QImage image = view();
    if (image.isNull()) {
        return;
    }
    QPainter painter(&image);
    painter.setPen(QColor(0, 128, 0));
    painter.drawText(QRect(2, 1, image.width(), image.height()), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromLocal8Bit(belvane::LocalLongTime()));
}

void WaterfallDisplay::DrawWaterfallCursor() {
    m_box.repaint();
}

void WaterfallDisplay::WaterFallPaint(QPainter& painter) {
    sizeImage();
    const QImage image = view();
    if (image.isNull()) {
        // The box paints no background of its own, so an image without pixels still needs the
        // whole area filled.
        painter.fillRect(m_box.rect(), Qt::white);
    } else {
        painter.drawImage(m_box.rect(), image);
    }
    if (!m_mouseInside) {
        return;
    }
    painter.setPen(QColor(255, 0, 0));
    painter.drawLine(m_cursor.x(), 0, m_cursor.x(), m_box.height());
    painter.setPen(QColor(0, 255, 0));
    // The tool tip doubles as the store of the read-out text. The large rectangle leaves room for
    // it whatever its length.
    painter.drawText(QRect(m_cursor.x() + 3, m_cursor.y() - 12, 1000, 1000),
                     Qt::AlignLeft | Qt::AlignTop, m_box.toolTip());
}

void WaterfallDisplay::WaterFallMouseEnter() {
    // No repaint here: m_cursor still holds the old position until the first move arrives.
    m_mouseInside = true;
}

void WaterfallDisplay::WaterFallMouseLeave() {
    m_mouseInside = false;
    DrawWaterfallCursor();
}

void WaterfallDisplay::WaterFallMouseMove(int X, int Y) {
    const belvane::ScanSettings settings = m_settings();
    m_box.setToolTip(QString::fromStdString(
        belvane::WaterfallReadout(settings.FromMHZ, settings.TillMHZ, m_box.width(), X)));
    m_cursor = QPoint(X, Y);
    DrawWaterfallCursor();
}
