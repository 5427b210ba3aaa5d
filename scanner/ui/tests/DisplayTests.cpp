// What the displays show after sweeps of the stand-in: chart series and axes,
// the cursor read-outs, the waterfall rows and marker, the layout rule and the
// exported pictures.
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDirIterator>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace {

QColor colourAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
    if (type == QEvent::Enter) {
        QEnterEvent enter(at, widget->mapTo(widget->window(), at), widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &enter);
        return;
    }
    QMouseEvent move(type, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

TEST_F(UiTest, ChartSeriesFollowTheSweepAndTheChecks) {
    setNextScan(spectrum(120, {15, 60, 100}));
    makeForm();
    item("MarkPeaks")->trigger();
    runSweeps(1);

    LevelChart* plot = chart();
    EXPECT_EQ(plot->Series1()->dataCount(), 120);
    EXPECT_EQ(plot->Series2()->dataCount(), 120);
    EXPECT_EQ(plot->Series3()->dataCount(), 3);
    EXPECT_EQ(plot->Series3()->data()->at(1)->value, -30.0);
    EXPECT_DOUBLE_EQ(plot->Series3()->data()->at(1)->key, form->arrays().BinFrequencies[60]);
    EXPECT_TRUE(plot->Series3()->visible());
    EXPECT_FALSE(plot->Series2()->visible());
    // Each peak carries a green dot where it is.
    const QImage shown = plot->toPixmap().toImage();
    for (const QCPGraphData& peak : *plot->Series3()->data()) {
        const QPointF at = plot->Series3()->coordsToPixels(peak.key, peak.value);
        EXPECT_EQ(shown.pixelColor(qRound(at.x()), qRound(at.y())), QColor(0, 128, 0)) << peak.key;
    }
    EXPECT_EQ(plot->Series1()->pen().color(), QColor(0, 0, 255)); // LevelColor 0xFF0000
    EXPECT_EQ(plot->Series2()->pen().color().rgb(), QColor(255, 0, 0).rgb());
    EXPECT_NEAR(plot->Series2()->pen().color().alphaF(), 0.23, 0.01);

    // Fixed level axis with the defaults, whatever the data.
    EXPECT_EQ(plot->yAxis->range(), QCPRange(-120, 0));
    EXPECT_EQ(plot->yAxis->label(), "dB");
    EXPECT_EQ(plot->xAxis->label(), "Hz");
    EXPECT_FALSE(plot->legend->visible());

    // The check boxes act at once; the maximums come back when re-checked.
    box("DrawMaxPower")->click();
    EXPECT_TRUE(plot->Series2()->visible());
    box("AutoAxis")->click();
    EXPECT_NEAR(plot->yAxis->range().lower, -80.0, 5.0);
    EXPECT_NEAR(plot->yAxis->range().upper, -30.0, 5.0);

    // Menu marks take effect at the next sweep.
    item("MarkPeaks")->trigger();
    item("LeftAxis")->trigger();
    EXPECT_TRUE(plot->Series3()->visible());
    setNextScanFile(""); // an empty file: a sweep without values, as ever
    runSweeps(1);
    EXPECT_FALSE(plot->Series3()->visible());
    EXPECT_FALSE(plot->yAxis->visible());
    EXPECT_EQ(plot->Series1()->dataCount(), 0); // a sweep without values
    EXPECT_EQ(plot->Series3()->dataCount(), 0);
}

// A range typed from high to low is refused before rtl_power starts (it
// used to be swept and charted backwards).
TEST_F(UiTest, DescendingRangeIsRefusedBeforeRtlPowerStarts) {
    setNextScan(spectrum(100, {20, 70}));
    makeForm();
    field("FromMHZ")->setValue(108000000);
    field("TillMHZ")->setValue(88000000);
    ErrorBoxWatcher boxes;
    click(startStop());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Invalid range: the start 108000000 Hz must be below the end "
                              "88000000 Hz");
    EXPECT_FALSE(exists("runs.log"));
    EXPECT_EQ(chart()->Series1()->dataCount(), 0);
    EXPECT_EQ(startStop()->text(), "STOP");
}

TEST_F(UiTest, AxisErrorFromACheckBoxIsOnlyReported) {
    writeFile("belvane.ini", "[App]\nAutoAxis=1\nMinDb=10\nMaxDb=0\n");
    makeForm();
    ErrorBoxWatcher boxes;
    click(box("AutoAxis")); // unchecking fixes the axis at 10 .. 0
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Axis Minimum Value must be <= Maximum");
    EXPECT_FALSE(form->scanRunning());
}

TEST_F(UiTest, CursorReadOutsShowFrequencyAndLevel) {
    setNextScan(spectrum(101, {50}));
    makeForm();
    form->resize(764, form->height()); // an even paint box width: x = width / 2 is the middle
    field("FromMHZ")->setValue(100000000);
    field("TillMHZ")->setValue(110000000);
    runSweeps(1);

    LevelChart* plot = chart();
    const QPoint at(plot->xAxis->coordToPixel(105000000.0), plot->yAxis->coordToPixel(-60.0));
    sendMouse(plot, QEvent::Enter, at);
    sendMouse(plot, QEvent::MouseMove, at);
    EXPECT_TRUE(form->spectrum().mouseInside());
    const QString hint = plot->toolTip();
    const QRegularExpression format(
        R"(^(\d{1,3}(,\d{3})*(\.\d{1,3})?) Hz\r\n(-?\d+(\.\d{1,3})?) dB$)");
    const auto match = format.match(hint);
    ASSERT_TRUE(match.hasMatch()) << hint.toStdString();
    EXPECT_NEAR(match.captured(1).remove(',').toDouble(), 105000000.0, 100000.0);
    EXPECT_NEAR(match.captured(4).toDouble(), -60.0, 1.0);
    sendMouse(plot, QEvent::Leave, at);
    EXPECT_FALSE(form->spectrum().mouseInside());

    // Waterfall: the paint box's width maps onto the current range.
    QWidget* surface = waterfallBox();
    sendMouse(surface, QEvent::Enter, {surface->width() / 2, 5});
    sendMouse(surface, QEvent::MouseMove, {surface->width() / 2, 5});
    EXPECT_EQ(surface->toolTip(), "105.000 MHz");
    EXPECT_EQ(form->waterfall().cursor(), QPoint(surface->width() / 2, 5));
}

TEST_F(UiTest, WaterfallGainsARowPerSweepAndATimeMarkerEveryTwentieth) {
    std::vector<double> levels(64, -70.0);
    levels[0] = -90.0;  // sweep minimum
    levels[63] = -10.0; // sweep maximum
    setNextScan(levels);
    makeForm();
    item("DrawTimeMarker")->trigger();
    runSweeps(1);

    QImage image = form->waterfall().view();
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(colourAt(image, 0, 0), QColor(0, 0, 110));
    EXPECT_EQ(colourAt(image, 1919, 0), QColor(255, 0, 110));
    EXPECT_EQ(colourAt(image, 0, 1), QColor(Qt::white)); // only one row yet

    // The second sweep pushes the first down; the 20th writes the time.
    auto greenPixels = [&] {
        const QImage view = form->waterfall().view();
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 120; ++x)
                n += view.pixelColor(x, y) == QColor(0, 128, 0);
        return n;
    };
    int greenAt19 = -1;
    runSweeps(19, [&](int n) {
        if (n == 1) {
            EXPECT_EQ(colourAt(form->waterfall().view(), 0, 1), QColor(0, 0, 110));
        }
        if (n == 18)
            greenAt19 = greenPixels();
    });
    EXPECT_EQ(form->sweepCount(), 20u);
    EXPECT_EQ(greenAt19, 0);
    // Any pixel of the marker's colour shows the time was written: how many
    // the text has depends on the clock's digits ("11:11:11" has few).
    EXPECT_GT(greenPixels(), 0);

    // Limited to the paint box at the next paint, keeping the top-left part.
    item("LimitWaterFall")->trigger();
    waterfallBox()->repaint();
    EXPECT_EQ(QSize(form->waterfall().image().width(), form->waterfall().image().height()),
              waterfallBox()->size());
    EXPECT_EQ(colourAt(form->waterfall().view(), 0, 0), QColor(0, 0, 110));
}

struct ResizeCase {
    const char* name;
    int chartHeight;
    int outerHeight;
    int expected;
};
void PrintTo(const ResizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ResizeRule : public UiTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeRule, ShrinksTheChartOnlyWhenTheWindowGetsTooLow) {
    const ResizeCase& c = GetParam();
    makeForm();
    form->resize(764, 600);
    writeFile("chart.ini", "[App]\nSplitterY=" + QByteArray::number(c.chartHeight) + "\n");
    form->LoadSettings(folder + "chart.ini");
    const int frame = form->frameGeometry().height() - form->height();
    form->resize(764, c.outerHeight - frame);
    QApplication::processEvents();
    ASSERT_EQ(form->frameGeometry().height(), c.outerHeight);
    EXPECT_EQ(form->chartHeight(), c.expected);
    EXPECT_EQ(chart()->height(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(UiTest, ResizeRule,
                         ::testing::Values(ResizeCase{"TooLowShrinks", 300, 400, 250},
                                           ResizeCase{"TinyWindowUnchanged", 300, 160, 300},
                                           ResizeCase{"RoomEnoughUnchanged", 200, 400, 200}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(UiTest, PictureExportWritesBothBitmaps) {
    setNextScan(spectrum(200, {40, 150}));
    makeForm();
    field("FromMHZ")->setValue(88000000);
    field("TillMHZ")->setValue(108000000);
    runSweeps(1);
    sendMouse(chart(), QEvent::Enter, {100, 50});
    sendMouse(chart(), QEvent::MouseMove, {100, 50});
    click(control("SavePicturesToFiles"));
    EXPECT_EQ(status(0), "Spectrum and waterfall saved");

    const QStringList files = QDir(folder).entryList({"*.bmp"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    const QRegularExpression name(R"(^(spectrum|waterfall)_88000000-108000000_(\d+)_(\d+)\.bmp$)");
    const auto spectrumName = name.match(files[0]);
    const auto waterfallName = name.match(files[1]);
    ASSERT_TRUE(spectrumName.hasMatch()) << files[0].toStdString();
    ASSERT_TRUE(waterfallName.hasMatch()) << files[1].toStdString();
    EXPECT_EQ(spectrumName.captured(1), "spectrum");
    EXPECT_EQ(files[0].mid(8), files[1].mid(9));   // one base name
    EXPECT_EQ(spectrumName.captured(2).size(), 6); // hhmmss, ':' removed

    auto bitCount = [&](const QString& file) {
        const QByteArray bytes = readFile(file);
        return bytes.size() > 30 ? static_cast<int>(static_cast<unsigned char>(bytes[28])) : -1;
    };
    EXPECT_EQ(bitCount(files[0]), 24);
    EXPECT_EQ(bitCount(files[1]), 24);
    const QImage waterfall(folder + files[1]);
    EXPECT_EQ(waterfall.size(), QSize(1920, 1080));
    EXPECT_EQ(waterfall.pixelColor(0, 0), form->waterfall().view().pixelColor(0, 0));

    // The chart is drawn afresh: the red cursor line is not in the file.
    const QImage spectrum(folder + files[0]);
    EXPECT_EQ(spectrum.size(), chart()->size());
    int red = 0;
    for (int y = 0; y < spectrum.height(); ++y)
        red += spectrum.pixelColor(100, y) == QColor(255, 0, 0);
    EXPECT_LT(red, spectrum.height() / 2);
}

TEST_F(UiTest, ColourDialogRemembersItsLastChoice) {
    makeForm();
    DialogDriver<QColorDialog> pick([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(10, 20, 30));
        static_cast<QDialog*>(dialog)->accept();
    });
    item("Spectrumgraphcolor1")->trigger();
    EXPECT_EQ(form->currentSettings().LevelColor, 10 | (20 << 8) | (30 << 16));

    QColor offered;
    DialogDriver<QColorDialog> cancel([&](QColorDialog* dialog) {
        offered = dialog->currentColor();
        dialog->reject();
    });
    item("Spectrummaxcolor1")->trigger();
    EXPECT_EQ(offered, QColor(10, 20, 30));
    EXPECT_EQ(form->currentSettings().MaxColor, 0x0000FF); // cancelled: unchanged
}
