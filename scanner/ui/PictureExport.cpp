#include "PictureExport.h"

#include "LevelChart.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <belvane/error.h>
#include <belvane/files.h>

namespace {

// Encodes the bitmap in memory first, then writes the file whole or not at
// all: a full disk leaves the old file (or none), never a part of one.
void saveBitmap(const QImage& image, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(image)) {
        throw belvane::Error("Cannot create file \"" + path.toStdString() + "\". " +
                             writer.errorString().toStdString());
    }
    const belvane::FileWrite write = belvane::WriteFileAtomically(
        QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), bytes.size()));
    if (!write.ok()) {
        throw belvane::Error((write.created ? "Cannot write file \"" : "Cannot create file \"") +
                             path.toStdString() + "\". " + write.reason);
    }
}

} // namespace

void SavePictures(LevelChart& chart, const QImage& waterfall, const QString& folder,
                  const QString& baseName) {
    const QImage spectrum = chart.toPixmap(chart.width(), chart.height()).toImage();
    saveBitmap(spectrum.convertToFormat(QImage::Format_RGB888), folder + "spectrum_" + baseName);
    saveBitmap(waterfall, folder + "waterfall_" + baseName);
}
