#pragma once

class LevelChart;
class QImage;
class QString;

// Saves the spectrum and the waterfall as 24-bit BMP files in `folder`:
// "spectrum_" + baseName, the chart drawn afresh at its current size (white
// background, without the cursor), then "waterfall_" + baseName, the
// waterfall image whole at its own size. An existing file is replaced whole
// or not at all (belvane::WriteFileAtomically). Raises belvane::Error("Cannot
// create file \"<path>\". <reason>") for a file that cannot be created and
// ("Cannot write file ...") for one that cannot be written (a full disk);
// the old file is then unchanged, and the waterfall is not written when the
// spectrum fails.
void SavePictures(LevelChart& chart, const QImage& waterfall, const QString& folder,
                  const QString& baseName);
