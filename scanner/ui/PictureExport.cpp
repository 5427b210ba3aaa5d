#include "PictureExport.h"

#include "LevelChart.h"

#include <QImageWriter>
#include <belvane/error.h>

namespace {

void saveBitmap(const QImage& image, const QString& path) {
    QImageWriter writer(path, "bmp");
    if (!writer.write(image)) {
        throw belvane::Error("Cannot create file \"" + path.toStdString() + "\". " +
                             writer.errorString().toStdString());
    }
}

} // namespace

void SavePictures(LevelChart& chart, const QImage& waterfall, const QString& folder,
                  const QString& baseName) {
    const QImage spectrum = chart.toPixmap(chart.width(), chart.height()).toImage();
    saveBitmap(spectrum.convertToFormat(QImage::Format_RGB888), folder + "spectrum_" + baseName);
    saveBitmap(waterfall, folder + "waterfall_" + baseName);
}
