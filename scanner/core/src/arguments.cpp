#include <belvane/arguments.h>
#include <string>

namespace belvane {
namespace {

// The crop percentage rtl_power gets for each crop item; 100% is passed as 99%.
constexpr std::array<std::string_view, kCropCount> kCropArguments = {
    "0%", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "99%"};

} // namespace

RtlPowerArguments BuildArguments(const ScanSettings& settings) {
    RtlPowerArguments result;
    std::string& text = result.text;
    std::vector<std::string>& argv = result.argv;

    // Appends an option and its value to both forms; the value stays one
    // argument whatever it holds.
    auto option = [&](std::string_view name, std::string_view value) {
        text += text.empty() ? "" : " ";
        text += name;
        text += ' ';
        text += value;
        argv.emplace_back(name);
        argv.emplace_back(value);
    };
    auto flag = [&](std::string_view name) {
        text += ' ';
        text += name;
        argv.emplace_back(name);
    };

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
    text += " scan.csv";
    argv.emplace_back("scan.csv");

    if (text.size() > kMaxArgumentText) {
        text.resize(kMaxArgumentText);
    }
    return result;
}

} // namespace belvane
