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
    if (text.size() > kMaxArgumentText) {
        text.resize(kMaxArgumentText);
    }
}

RtlPowerArguments BuildArguments(const ScanSettings& settings) {
    RtlPowerArguments result;
    const auto option = [&result](std::string_view name, std::string_view value) {
        result.option(name, value);
    };
    const auto flag = [&result](std::string_view name) { result.flag(name); };

    option("-f", std::to_string(settings.FromMHZ) + ":" + std::to_string(settings.TillMHZ) + ":" +
                     settings.StepSize);
    if (!settings.TunerAGC) {
        option("-g", GainText(settings.Gain));
    }
    if (settings.DirectSampling) {
        flag("-D");
    }
    if (settings.Enablepeakhold) {
        flag("-P");
    }
    for (int i = 0; i < kCropCount; ++i) {
        if (settings.Crop[static_cast<std::size_t>(i)]) {
            option("-c", kCropArguments[static_cast<std::size_t>(i)]);
        }
    }
    option("-p", std::to_string(settings.PPM));
    option("-d", std::to_string(settings.ChooseDongle));
    // One single sweep, integration interval of one second, output scan.csv
    // in the current directory (the program folder).
    flag("-1");
    option("-i", "1s");
    flag("scan.csv");
    result.finish();
    return result;
}

} // namespace belvane
