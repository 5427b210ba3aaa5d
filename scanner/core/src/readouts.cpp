#include <belvane/number_format.h>
#include <belvane/readouts.h>

namespace belvane {

double WaterfallFrequency(std::int32_t fromHz, std::int32_t tillHz, int width, int x) {
    // The difference of two 32-bit frequencies needs 33 bits.
    const auto span = static_cast<double>(static_cast<std::int64_t>(tillHz) - fromHz);
    return fromHz + span / width * x;
}

std::string WaterfallReadout(std::int32_t fromHz, std::int32_t tillHz, int width, int x) {
    return FormatFixed3(WaterfallFrequency(fromHz, tillHz, width, x) / 1000000.0) + " MHz";
}

std::string ChartReadout(double frequencyHz, double levelDb) {
    return FormatGrouped(frequencyHz) + " Hz\r\n" + FormatGrouped(levelDb) + " dB";
}

} // namespace belvane
