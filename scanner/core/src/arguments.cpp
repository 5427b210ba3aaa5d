/*
 * Turns the scan settings into the rtl_power command in two parallel forms, one line of text and a
 * list of separate arguments. BuildArguments adds the options in a fixed order through option and
 * flag, which extend both forms together. The closing finish limits only the text, so it has to
 * come after the last addition.
 */
#include <belvane/arguments.h>
#include <string>

namespace belvane {
namespace {

// The crop percentage rtl_power gets for each crop item; 100% is passed as 99%.
constexpr std::array<std::string_view, kCropCount> kCropArguments = {
    "0%", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "99%"};

} // namespace

void ToolArguments::option(std::string_view name, std::string_view value) {
    text += text.empty() ? "" : " ";
    text += name;
    text += ' ';
    text += value;
    argv.emplace_back(name);
    argv.emplace_back(value);
}

void ToolArguments::flag(std::string_view name) {
    text += text.empty() ? "" : " ";
    text += name;
    argv.emplace_back(name);
}

void ToolArguments::finish() {
    // The list in argv keeps every argument whole even when the text is cut.
    if (text.size() > kMaxArgumentText) {
        text.resize(kMaxArgumentText);
    }
}

ToolArguments BuildArguments(const ScanSettings& settings) {
    ToolArguments result;
    result.option("-f", std::to_string(settings.FromMHZ) + ":" + std::to_string(settings.TillMHZ) +
                            ":" + settings.StepSize);
    // With AGC on no gain is passed; otherwise index 3 gives "-g 2.7".
    if (!settings.TunerAGC) {
        result.option("-g", GainText(settings.Gain));
    }
    if (settings.DirectSampling) {
        result.flag("-D");
    }
    if (settings.Enablepeakhold) {
        result.flag("-P");
    }
    // Each set element adds its own "-c", so Crop[2] alone gives "-c 20%".
    for (int i = 0; i < kCropCount; ++i) {
        if (settings.Crop[static_cast<std::size_t>(i)]) {
            result.option("-c", kCropArguments[static_cast<std::size_t>(i)]);
        }
    }
    result.option("-p", std::to_string(settings.PPM));
    result.option("-d", std::to_string(settings.ChooseDongle));
    // One single sweep, integration interval of one second, output scan.csv
    // in the current directory (the program folder).
    result.flag("-1");
    result.option("-i", "1s");
    result.flag("scan.csv");
    result.finish();
    return result;
}

} // namespace belvane
