#include <algorithm>
#include <belvane/error.h>
#include <belvane/hackrf_sweep.h>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

namespace belvane {
namespace {

constexpr double kHzPerMHz = 1e6;

// Longest serial number of a HackRF: 32 hexadecimal digits.
constexpr std::size_t kSerialDigits = 32;

void CheckGain(std::int32_t gain, const GainRange& range) {
    if (gain < range.lowest || gain > range.highest || (gain - range.lowest) % range.step != 0) {
        throw Error("Invalid " + std::string(range.name) + " gain " + std::to_string(gain) +
                    " dB: the HackRF takes " + std::to_string(range.lowest) + " to " +
                    std::to_string(range.highest) + " dB in steps of " +
                    std::to_string(range.step) + " dB");
    }
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One row of a hackrf_sweep file: where its text lies and its hop.
struct FileRow {
    std::string_view text;  // the line without its line break
    std::size_t line = 0;   // 1-based line in the file
    bool hasHop = false;    // hz_low and hz_bin_width are numbers
    double lowHz = 0.0;     // hz_low
    double binHz = 0.0;     // hz_bin_width
    std::size_t levelStart; // offset in text of the first level (the seventh field)
};

FileRow ParseRow(std::string_view text, std::size_t line) {
    FileRow row{text, line, false, 0.0, 0.0, text.size()};
    std::size_t commas[6];
    std::size_t found = 0;
    for (std::size_t i = 0; i < text.size() && found < 6; ++i) {
        if (text[i] == ',') {
            commas[found++] = i;
        }
    }
    if (found < 6) {
        return row;
    }
    const auto field = [&](int k) {
        return text.substr(commas[k - 1] + 1, commas[k] - commas[k - 1] - 1);
    };
    row.levelStart = commas[5] + 1;
    const auto parse = [](std::string_view digits, double& value) {
        return ParseHopField(digits.data(), digits.data() + digits.size(), value);
    };
    row.hasHop = parse(field(2), row.lowHz) && parse(field(4), row.binHz) && row.binHz > 0.0;
    return row;
}

// Number of levels of a row with a hop.
std::size_t LevelCount(const FileRow& row) {
    const std::string_view levels = row.text.substr(row.levelStart);
    return static_cast<std::size_t>(std::count(levels.begin(), levels.end(), ',')) + 1;
}

// Appends whole Hz as the tool prints them.
void AppendHz(std::string& out, double hz) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, std::llround(hz)).ptr;
    out.append(digits, end);
}

// Appends the row, keeping only its bins whose centre lies in the range;
// false when it keeps none.
bool AppendCropped(std::string& out, const FileRow& row, double fromHz, double tillHz) {
    const std::string_view levels = row.text.substr(row.levelStart);
    const std::size_t count = LevelCount(row);
    // Bin i is centred at lowHz + (i + 0.5) * binHz.
    const double firstInside = std::ceil((fromHz - row.lowHz) / row.binHz - 0.5);
    const double lastInside = std::floor((tillHz - row.lowHz) / row.binHz - 0.5);
    const double first = std::max(firstInside, 0.0);
    const double last = std::min(lastInside, static_cast<double>(count) - 1.0);
    if (first > last) {
        return false;
    }
    const auto keepFrom = static_cast<std::size_t>(first);
    const auto keepTill = static_cast<std::size_t>(last);
    if (keepFrom == 0 && keepTill + 1 == count) {
        out.append(row.text);
        out += '\n';
        return true;
    }
    // The level fields keepFrom .. keepTill.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < keepFrom; ++i) {
        begin = levels.find(',', begin) + 1;
    }
    std::size_t end = begin;
    for (std::size_t i = keepFrom; i <= keepTill; ++i) {
        end = levels.find(',', end);
        if (end == std::string_view::npos) {
            end = levels.size();
            break;
        }
        if (i < keepTill) {
            ++end;
        }
    }
    // Date and time as written, then the hop of the bins kept.
    const std::size_t afterTime = row.text.find(',', row.text.find(',') + 1) + 1;
    out.append(row.text.substr(0, afterTime));
    out += ' ';
    AppendHz(out, row.lowHz + first * row.binHz);
    out += ", ";
    AppendHz(out, row.lowHz + (last + 1.0) * row.binHz);
    // hz_bin_width and num_samples as written.
    const std::size_t afterHigh = row.text.find(',', row.text.find(',', afterTime) + 1);
    out.append(row.text.substr(afterHigh, row.levelStart - afterHigh));
    out.append(levels.substr(begin, end - begin));
    out += '\n';
    return true;
}

// A level text as a power (linear): nothing for a text that is no number;
// a level the tool could not print as a number ("-inf" of a bin without
// power) counts as none.
std::optional<double> LevelPower(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    double level = 0.0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, level, std::chars_format::general);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return std::isfinite(level) ? std::pow(10.0, level / 10.0) : 0.0;
}

// One row of the passes over one hop (all with the same number of levels):
// the first row's leading fields, then each bin's mean power in dB with two
// decimals as hackrf_sweep writes them ("-inf" for a bin without power). A
// level that is no number (an empty one too) is written in the bin's place as
// it stands, so the reading fails on it as it would without averaging.
std::string AveragePasses(std::span<const FileRow> passes) {
    const FileRow& first = passes.front();
    std::vector<double> power(LevelCount(first), 0.0);
    std::vector<std::optional<std::string_view>> unreadable(power.size());
    for (const FileRow& row : passes) {
        std::string_view levels = row.text.substr(row.levelStart);
        for (std::size_t i = 0; i < power.size(); ++i) {
            const std::size_t comma = levels.find(',');
            const std::string_view level = levels.substr(0, comma);
            if (const std::optional<double> p = LevelPower(level)) {
                power[i] += *p;
            } else if (!unreadable[i]) {
                unreadable[i] = level;
            }
            levels.remove_prefix(comma == std::string_view::npos ? levels.size() : comma + 1);
        }
    }
    std::string text(first.text.substr(0, first.levelStart));
    const double count = static_cast<double>(passes.size());
    for (std::size_t i = 0; i < power.size(); ++i) {
        text += i == 0 ? " " : ", ";
        const double mean = power[i] / count;
        if (unreadable[i]) {
            text += *unreadable[i];
        } else if (mean > 0.0) {
            // Two decimals, as printf's "%.2f" writes them, without its
            // format parsing: this runs for every bin of every sweep.
            char number[32];
            const auto end = std::to_chars(number, number + sizeof number, 10.0 * std::log10(mean),
                                           std::chars_format::fixed, 2)
                                 .ptr;
            text.append(number, end);
        } else {
            text += "-inf";
        }
    }
    return text;
}

} // namespace

SweepRequest CheckHackrfSettings(const ScanSettings& settings) {
    const SweepRequest request = CheckRangeAndStep(settings, kHackrfLimits);
    CheckGain(settings.HackRFLna, kHackrfLnaGain);
    CheckGain(settings.HackRFVga, kHackrfVgaGain);
    if (settings.HackRFSweeps < 1 || settings.HackRFSweeps > kMostHackrfPasses) {
        throw Error(
            "Invalid number of HackRF sweeps to average: " + std::to_string(settings.HackRFSweeps) +
            "; use 1 to " + std::to_string(kMostHackrfPasses));
    }
    const std::string& serial = settings.HackRFSerial;
    if (serial.size() > kSerialDigits || !std::all_of(serial.begin(), serial.end(), IsHexDigit)) {
        throw Error("Invalid HackRF serial number \"" + Excerpt(serial) +
                    "\": use the hexadecimal digits hackrf_info shows (or their last few), or "
                    "leave it empty for the first HackRF");
    }
    return request;
}

ToolArguments BuildHackrfArguments(const ScanSettings& settings) {
    ToolArguments result;
    // Whole MHz that hold the range asked for; the bins outside it are
    // dropped when the file is read.
    const double fromMHz = std::floor(static_cast<double>(settings.FromMHZ) / kHzPerMHz);
    const double tillMHz = std::ceil(static_cast<double>(settings.TillMHZ) / kHzPerMHz);
    result.option("-f", std::to_string(std::llround(fromMHz)) + ":" +
                            std::to_string(std::llround(tillMHz)));
    const std::optional<std::int64_t> step = ParseStepText(settings.StepSize);
    result.option("-w", step ? std::to_string(*step) : settings.StepSize);
    result.option("-l", std::to_string(settings.HackRFLna));
    result.option("-g", std::to_string(settings.HackRFVga));
    result.option("-a", settings.HackRFAmp ? "1" : "0");
    if (!settings.HackRFSerial.empty()) {
        result.option("-d", settings.HackRFSerial);
    }
    if (settings.HackRFSweeps > 1) {
        result.option("-N", std::to_string(settings.HackRFSweeps));
    } else {
        result.flag("-1");
    }
    result.option("-r", "scan.csv");
    result.finish();
    return result;
}

bool IsHackrfReportLine(std::string_view line) {
    // "Exiting..." alone, or with a streaming state that is no error code
    // ("HACKRF_TRUE (1)" after a stall, which its own line has reported).
    if (line.starts_with("Exiting...")) {
        return line.find("(-") == std::string_view::npos;
    }
    static constexpr std::string_view kReportPrefixes[] = {
        "call hackrf_",        "Sweeping from ",
        "Stop with Ctrl-C",    "Total sweeps:",
        "hackrf_close() done", "hackrf_exit() done",
        "fclose() done",       "Usage:",
        "Output fields:",      "\t[",
        "\t-r filename",       "\tdate, time,"};
    for (const std::string_view prefix : kReportPrefixes) {
        if (line.starts_with(prefix)) {
            return true;
        }
    }
    return line == "exit";
}

RunEnd RunHackrfSweep(const ToolSite& site, const std::vector<std::string>& arguments,
                      const RunControl& control, ProcessLauncher* launcher) {
    return RunSweepTool(site, kHackrfSweepName, arguments, control, IsHackrfReportLine, launcher);
}

ArrangedRows ArrangeHackrfRows(std::string_view fileText, std::int64_t fromHz,
                               std::int64_t tillHz) {
    if (fileText.starts_with("\xEF\xBB\xBF")) {
        fileText.remove_prefix(3);
    }
    std::vector<FileRow> rows;
    std::size_t line = 0;
    // The last line when no line break ends it, and its number.
    std::string_view cutText;
    std::size_t cutLine = 0;
    while (!fileText.empty()) {
        ++line;
        const std::size_t end = fileText.find_first_of("\r\n");
        const std::string_view text = fileText.substr(0, end);
        std::size_t next = end == std::string_view::npos ? fileText.size() : end + 1;
        if (end != std::string_view::npos && fileText[end] == '\r' && next < fileText.size() &&
            fileText[next] == '\n') {
            ++next;
        }
        fileText.remove_prefix(next);
        if (text.find_first_not_of(" \t") == std::string_view::npos) {
            continue;
        }
        if (end == std::string_view::npos) {
            cutText = text;
            cutLine = line;
        } else {
            rows.push_back(ParseRow(text, line));
        }
    }

    // Rows without a hop first, in file order; then the hops by hz_low, each
    // with the rows of all passes over it in file order.
    std::stable_sort(rows.begin(), rows.end(), [](const FileRow& a, const FileRow& b) {
        return a.hasHop != b.hasHop ? !a.hasHop : a.hasHop && a.lowHz < b.lowHz;
    });

    ArrangedRows arranged;
    const auto from = static_cast<double>(fromHz);
    const auto till = static_cast<double>(tillHz);
    std::string averaged;
    for (auto hop = rows.begin(); hop != rows.end();) {
        if (!hop->hasHop) {
            arranged.text.append(hop->text);
            arranged.text += '\n';
            arranged.fileLines.push_back(hop->line);
            ++hop;
            continue;
        }
        const auto hopEnd = std::find_if(
            hop, rows.end(), [&](const FileRow& row) { return row.lowHz != hop->lowHz; });
        // Passes with another number of levels than the first stay rows of
        // their own, which the completeness check then names.
        const std::size_t levels = LevelCount(*hop);
        const auto odd = std::stable_partition(
            std::next(hop), hopEnd, [&](const FileRow& row) { return LevelCount(row) == levels; });
        FileRow merged = *hop;
        if (std::next(hop) != odd) {
            averaged =
                AveragePasses(std::span<const FileRow>(&*hop, static_cast<std::size_t>(odd - hop)));
            merged = ParseRow(averaged, hop->line);
        }
        if (AppendCropped(arranged.text, merged, from, till)) {
            arranged.fileLines.push_back(hop->line);
        }
        for (auto row = odd; row != hopEnd; ++row) {
            if (AppendCropped(arranged.text, *row, from, till)) {
                arranged.fileLines.push_back(row->line);
            }
        }
        hop = hopEnd;
    }
    // hackrf_sweep ends every row with a line break: without one the file
    // stops inside its last line (a full disk, a run stopped mid-write). That
    // line joins no average and stays as it stands, last and still without a
    // line break, so that the completeness check says where the file ends.
    if (cutLine != 0) {
        arranged.text.append(cutText);
        arranged.fileLines.push_back(cutLine);
    }
    return arranged;
}

int ReadHackrfSweep(LevelTexts& list, const std::string& workFolder, const SweepRequest& request,
                    int passes) {
    const std::string path = workFolder + "scan.csv";
    const std::size_t limit = MaxScanFileBytes(request) *
                              static_cast<std::size_t>(std::clamp(passes, 1, kMostHackrfPasses));
    const ArrangedRows arranged =
        ArrangeHackrfRows(ReadScanBytes(path, request, limit), request.fromHz, request.tillHz);
    const int highIndex = list.assignFromScanText(arranged.text, request);

    // The check names the file's lines, not the arranged ones.
    std::vector<SweepRow> rows = list.rows();
    for (SweepRow& row : rows) {
        if (row.line >= 1 && row.line <= arranged.fileLines.size()) {
            row.line = arranged.fileLines[row.line - 1];
        }
    }
    std::optional<SweepFault> fault = FindSweepFault(request, rows);
    if (!fault && rows.empty()) {
        // hackrf_sweep writes every sweep it finishes: no rows means none was.
        fault = SweepFault{0.0, "scan.csv holds no levels"};
    }
    if (fault) {
        list.clear();
        throw Error(
            IncompleteSweepMessage(kHackrfLimits.tool, request, *fault, FullDiskCause(workFolder)));
    }
    return highIndex;
}

} // namespace belvane
