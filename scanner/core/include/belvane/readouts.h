#pragma once

#include <cstdint>
#include <string>

namespace belvane {

// The frequency under pixel x of the waterfall, whose width always maps onto
// the current range from..till (also over rows of an earlier range):
// from + (till - from) / width * x, in floating point, Hz.
double WaterfallFrequency(std::int64_t fromHz, std::int64_t tillHz, int width, int x);

// The waterfall's read-out at pixel x: that frequency in MHz, "%.3f MHz"
// with DecimalSeparator(): 100-110 MHz, width 764, x 382 -> "105.000 MHz".
std::string WaterfallReadout(std::int64_t fromHz, std::int64_t tillHz, int width, int x);

// The chart's read-out of a value pair under the mouse, formatted as the
// axes label their ticks ("#,##0.###"), on two lines:
// 88123456.5, -42.25 -> "88,123,456.5 Hz\r\n-42.25 dB".
std::string ChartReadout(double frequencyHz, double levelDb);

} // namespace belvane
