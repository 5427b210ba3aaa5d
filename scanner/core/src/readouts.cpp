/*
 * Turns waterfall columns and chart points into display text, mapping a column linearly to Hz
 * first.
 */
#include <belvane/number_format.h>
#include <belvane/readouts.h>

namespace belvane {

// Column 0 gives fromHz and x == width gives tillHz: 100 to 200 MHz over 1000 columns puts x = 250
// at 125 MHz.
double WaterfallFrequency(std::int64_t fromHz, std::int64_t tillHz, int width, int x) {
    const auto span = static_cast<double>(tillHz - fromHz);
    return static_cast<double>(fromHz) + span / width * x;
}

std::string WaterfallReadout(std::int64_t fromHz, std::int64_t tillHz, int width, int x) {
    return FormatFixed3(WaterfallFrequency(fromHz, tillHz, width, x) / 1000000.0) + " MHz";
}

// CR LF puts the level on a second line.
std::string ChartReadout(double frequencyHz, double levelDb) {
    return FormatGrouped(frequencyHz) + " Hz\r\n" + FormatGrouped(levelDb) + " dB";
}

} // namespace belvane
