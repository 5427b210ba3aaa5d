#pragma once

class LevelChart;
class QImage;
class QString;

// Saves the spectrum and the waterfall as 24-bit BMP files in `folder`:
// "spectrum_" + baseName, the chart drawn afresh at its current size (white
// background, without the cursor), then "waterfall_" + baseName, the
// waterfall image whole at its own size. An existing file is overwritten.
// Raises belvane::Error("Cannot create file \"<path>\". <reason>") for a file
// that cannot be written; the waterfall is not written when the spectrum
// fails.
void SavePictures(LevelChart& chart, const QImage& waterfall, const QString& folder,
                  const QString& baseName);
