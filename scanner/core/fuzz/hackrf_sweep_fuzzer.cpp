// hackrf_sweep's scan.csv from fuzzer-chosen bytes: ArrangeHackrfRows over
// the whole 64-bit range (nothing cropped) and over the range asked for, and,
// when CheckHackrfSettings lets the sweep start, ReadHackrfSweep of the same
// bytes as a file, with what the header promises checked against a plain
// reading of the file's lines.
//
// Input bytes, in this order:
//   8     FROM in Hz (little-endian, signed 64-bit)
//   8     TILL in Hz
//   4     the bin width in Hz (unsigned 32-bit), typed as the StepSize text
//   2     passes (unsigned 16-bit): HackRFSweeps and ReadHackrfSweep's passes
//   1     bits 0-1: scan.csv holds the rest (bits + 1) times in a row, as a
//         board that repeats every pass exactly writes them
//   rest  the bytes of one pass of scan.csv
#include "fuzz_support.h"

#include <algorithm>
#include <belvane/error.h>
#include <belvane/hackrf_sweep.h>
#include <belvane/scan_file.h>
#include <belvane/settings.h>
#include <belvane/sweep_check.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using belvane::fuzz::FuzzFolder;
using belvane::fuzz::Items;
using belvane::fuzz::StartsWith;

struct Input {
    std::int64_t fromHz = 0;
    std::int64_t tillHz = 0;
    std::uint32_t stepHz = 0;
    int passes = 0;
    std::string file;
};

Input Decode(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto number = [&bytes](std::size_t width) {
        const std::string_view part = bytes.substr(0, width);
        bytes.remove_prefix(part.size());
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < part.size(); ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(part[i])) << (8 * i);
        }
        return value;
    };
    Input in;
    in.fromHz = static_cast<std::int64_t>(number(8));
    in.tillHz = static_cast<std::int64_t>(number(8));
    in.stepHz = static_cast<std::uint32_t>(number(4));
    in.passes = static_cast<int>(number(2));
    const std::uint64_t copies = (number(1) & 3) + 1;
    std::string pass(bytes);
    if (!pass.empty() && pass.back() != '\n' && copies > 1) {
        pass += '\n';
    }
    for (std::uint64_t i = 0; i < copies; ++i) {
        in.file += pass;
    }
    return in;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t comma = text.find(','); comma != std::string_view::npos;
         comma = text.find(',')) {
        fields.push_back(text.substr(0, comma));
        text.remove_prefix(comma + 1);
    }
    fields.push_back(text);
    return fields;
}

std::optional<double> HopField(std::string_view field) {
    double value = 0.0;
    if (!belvane::ParseHopField(field.data(), field.data() + field.size(), value)) {
        return std::nullopt;
    }
    return value;
}

// A line of the file as plainly as it reads: split at every comma; it has a
// hop when it has seven fields or more and its hz_low and hz_bin_width are
// numbers, the width above zero.
struct Line {
    std::size_t number = 0; // 1-based, counting every line of the file
    std::string_view text;
    std::vector<std::string_view> fields;
    bool hasHop = false;
    double lowHz = 0.0;
    double binHz = 0.0;
    bool cut = false; // the file stops inside it: no line break ends it

    std::size_t levels() const { return fields.size() - 6; }
    // hz_low, and the highest bin's upper edge, stay where doubles hold whole
    // Hz: the row is then kept whole over the 64-bit range.
    bool moderate() const {
        return std::fabs(lowHz) <= 1e15 && binHz * static_cast<double>(levels() + 1) <= 1e15;
    }
};

// The lines that are not empty (blanks and tabs alone count as empty); a
// UTF-8 byte-order mark goes, and CR, LF and CR LF each end a line.
std::vector<Line> FileLines(std::string_view file) {
    if (StartsWith(file, "\xEF\xBB\xBF")) {
        file.remove_prefix(3);
    }
    std::vector<Line> lines;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = start;
        while (end < file.size() && file[end] != '\r' && file[end] != '\n') {
            ++end;
        }
        ++number;
        const std::string_view text = file.substr(start, end - start);
        if (text.find_first_not_of(" \t") != std::string_view::npos) {
            Line line;
            line.number = number;
            line.text = text;
            line.fields = Fields(text);
            line.cut = end == file.size();
            if (line.fields.size() >= 7) {
                const std::optional<double> low = HopField(line.fields[2]);
                const std::optional<double> bin = HopField(line.fields[4]);
                line.hasHop = low && bin && *bin > 0.0;
                line.lowHz = low.value_or(0.0);
                line.binHz = bin.value_or(0.0);
            }
            lines.push_back(std::move(line));
        }
        if (end + 1 < file.size() && file[end] == '\r' && file[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
    return lines;
}

// The file line the file stops inside, 0 for none.
std::size_t CutLine(const std::vector<Line>& lines) {
    return !lines.empty() && lines.back().cut ? lines.back().number : 0;
}

// The rows of ArrangeHackrfRows' text, one per file line it names; a line
// break ends each but a last row that the file stops inside.
std::vector<std::string_view> RowsOf(const belvane::ArrangedRows& arranged, std::size_t cutLine) {
    std::vector<std::string_view> rows;
    std::string_view text = arranged.text;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view row = text.substr(0, end);
        FUZZ_CHECK(row.find('\r') == std::string_view::npos);
        rows.push_back(row);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    FUZZ_CHECK(rows.size() == arranged.fileLines.size());
    const bool unended = !arranged.text.empty() && arranged.text.back() != '\n';
    FUZZ_CHECK(unended == (cutLine != 0));
    FUZZ_CHECK(!unended || arranged.fileLines.back() == cutLine);
    return rows;
}

// What hackrf_sweep prints for a level: "-12.34", or "-inf" / "nan" for a
// bin without power. Non-finite texts give infinity.
std::optional<double> ToolLevel(std::string_view text) {
    if (text == "-inf" || text == "inf" || text == "nan" || text == "-nan") {
        return std::numeric_limits<double>::infinity();
    }
    std::size_t i = text.substr(0, 1) == "-" ? 1 : 0;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    if (i == digits) {
        return std::nullopt;
    }
    if (i < text.size() && text[i] == '.') {
        const std::size_t decimals = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        if (i == decimals) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Nothing a reader could take for a number: no digit, no "inf", no "nan".
bool ClearlyNoNumber(std::string_view text) {
    std::string lower;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            return false;
        }
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lower.find("inf") == std::string::npos && lower.find("nan") == std::string::npos;
}

// ParseLevels converts the text (non-finite texts included) without error.
bool ReaderTakes(std::string_view text) {
    if (text == "-1.#J" || text == "-inf" || text == "inf" || text == "-nan" || text == "nan") {
        return true;
    }
    try {
        belvane::ParseLevelText(text);
        return true;
    } catch (const belvane::Error&) {
        return false;
    }
}

// One bin of the passes over a hop, averaged in power: a level that is no
// number stays as it stands, so the reading fails on it as without
// averaging; otherwise the mean lies between the loudest pass and the
// loudest pass less 10 log10(n) dB, n equal passes give that pass, and
// passes without power give "-inf".
void CheckAveragedBin(std::string_view averaged, const std::vector<std::string_view>& passes) {
    const std::string_view out = Trim(averaged);
    const bool noNumber = std::any_of(passes.begin(), passes.end(), [](std::string_view pass) {
        return ClearlyNoNumber(Trim(pass));
    });
    if (noNumber) {
        FUZZ_CHECK(std::any_of(passes.begin(), passes.end(),
                               [out](std::string_view pass) { return Trim(pass) == out; }));
        FUZZ_CHECK(!ReaderTakes(out));
        return;
    }
    std::optional<double> loudest;
    for (const std::string_view pass : passes) {
        const std::optional<double> level = ToolLevel(Trim(pass));
        if (!level || std::fabs(*level) > 1000.0) {
            return; // beyond what the tool writes: only the reading above is promised
        }
        if (std::isfinite(*level)) {
            loudest = std::max(loudest.value_or(*level), *level);
        }
    }
    if (!loudest) {
        FUZZ_CHECK(out == "-inf");
        return;
    }
    const std::optional<double> mean = ToolLevel(out);
    FUZZ_CHECK(mean && std::isfinite(*mean));
    const std::size_t point = out.find('.');
    FUZZ_CHECK(point != std::string_view::npos && out.size() - point == 3);
    const double rounding = 0.005 + 1e-9;
    FUZZ_CHECK(*mean <= *loudest + rounding);
    FUZZ_CHECK(*mean >=
               *loudest - 10.0 * std::log10(static_cast<double>(passes.size())) - rounding);
    const std::string_view first = Trim(passes.front());
    if (std::all_of(passes.begin(), passes.end(),
                    [first](std::string_view pass) { return Trim(pass) == first; })) {
        FUZZ_CHECK(std::fabs(*mean - *loudest) <= rounding);
    }
}

// One row the arrangement owes: a line without a hop, or a hop's first row
// with every pass of the same number of levels, or a pass with another
// number of levels, which stays a row of its own.
struct Owed {
    const Line* line = nullptr;
    std::vector<const Line*> passes;
};

std::vector<Owed> OwedRows(const std::vector<Line>& lines) {
    std::vector<Owed> owed;
    std::vector<const Line*> hops;
    for (const Line& line : lines) {
        if (line.cut) {
            continue;
        }
        if (line.hasHop) {
            hops.push_back(&line);
        } else {
            owed.push_back({&line, {&line}});
        }
    }
    std::stable_sort(hops.begin(), hops.end(),
                     [](const Line* a, const Line* b) { return a->lowHz < b->lowHz; });
    for (auto hop = hops.begin(); hop != hops.end();) {
        auto end = hop;
        std::vector<const Line*> odd;
        Owed first{*hop, {}};
        while (end != hops.end() && (*end)->lowHz == (*hop)->lowHz) {
            if ((*end)->levels() == (*hop)->levels()) {
                first.passes.push_back(*end);
            } else {
                odd.push_back(*end);
            }
            ++end;
        }
        owed.push_back(std::move(first));
        for (const Line* line : odd) {
            owed.push_back({line, {line}});
        }
        hop = end;
    }
    if (CutLine(lines) != 0) {
        owed.push_back({&lines.back(), {&lines.back()}});
    }
    return owed;
}

// Over the whole 64-bit range nothing is cropped: the rows are the lines
// without a hop in file order, then the hops by hz_low, each hop's passes
// averaged into its first row (with that row's leading fields), a pass with
// another number of levels after it as written. A row whose bins lie beyond
// 64-bit Hz may go. A line the file stops inside comes last as it stands.
void CheckWhole(const std::vector<Line>& lines, const belvane::ArrangedRows& whole) {
    const std::vector<std::string_view> rows = RowsOf(whole, CutLine(lines));
    std::size_t next = 0;
    for (const Owed& owed : OwedRows(lines)) {
        const Line& line = *owed.line;
        const bool certain = !line.hasHop || line.cut || line.moderate();
        if (next == rows.size() || whole.fileLines[next] != line.number) {
            FUZZ_CHECK(!certain);
            continue;
        }
        const std::string_view row = rows[next++];
        if (!certain) {
            continue;
        }
        if (owed.passes.size() == 1) {
            FUZZ_CHECK(row == line.text);
            continue;
        }
        const std::vector<std::string_view> fields = Fields(row);
        FUZZ_CHECK(fields.size() == line.fields.size());
        for (std::size_t i = 0; i < 6; ++i) {
            FUZZ_CHECK(fields[i] == line.fields[i]);
        }
        std::vector<std::string_view> bin(owed.passes.size());
        for (std::size_t i = 6; i < fields.size(); ++i) {
            for (std::size_t p = 0; p < owed.passes.size(); ++p) {
                bin[p] = owed.passes[p]->fields[i];
            }
            CheckAveragedBin(fields[i], bin);
        }
    }
    FUZZ_CHECK(next == rows.size());
}

bool IsWholeHz(std::string_view field) {
    if (!StartsWith(field, " ")) {
        return false;
    }
    field.remove_prefix(1);
    if (StartsWith(field, "-")) {
        field.remove_prefix(1);
    }
    return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
}

// Cropping to FROM..TILL keeps of each row of the whole arrangement the run
// of bins whose centres lie within the range, in the same order: a row that
// loses bins gets the whole Hz of the bins it keeps as hz_low and hz_high
// and its other fields as they were; a row that keeps none goes. Rows
// without a hop, and one the file stops inside, all stay as they are.
// Centres on the range's edges may go either way within the rounding of
// doubles.
void CheckCropped(const std::vector<Line>& lines, const belvane::ArrangedRows& whole,
                  const belvane::ArrangedRows& cropped, std::int64_t fromHz, std::int64_t tillHz) {
    const std::size_t cutLine = CutLine(lines);
    const std::vector<std::string_view> wholeRows = RowsOf(whole, cutLine);
    const std::vector<std::string_view> rows = RowsOf(cropped, cutLine);
    const auto from = static_cast<double>(fromHz);
    const auto till = static_cast<double>(tillHz);
    std::size_t next = 0;
    for (std::size_t w = 0; w < wholeRows.size(); ++w) {
        const std::vector<std::string_view> source = Fields(wholeRows[w]);
        const std::optional<double> low =
            source.size() >= 7 ? HopField(source[2]) : std::optional<double>();
        const std::optional<double> bin =
            source.size() >= 7 ? HopField(source[4]) : std::optional<double>();
        const bool kept = next < rows.size() && cropped.fileLines[next] == whole.fileLines[w];
        if (!low || !bin || *bin <= 0.0 || whole.fileLines[w] == cutLine) {
            FUZZ_CHECK(kept && rows[next] == wholeRows[w]);
            ++next;
            continue;
        }
        const std::size_t count = source.size() - 6;
        const double extent = std::fabs(*low) + *bin * static_cast<double>(count + 1);
        const bool moderate = extent <= 2e15;
        // Rounding of doubles near the row's frequencies, and near each edge.
        const double hzError = 1e-12 * extent + 1e-6;
        const double fromError = hzError + 1e-12 * std::fabs(from);
        const double tillError = hzError + 1e-12 * std::fabs(till);
        const auto centre = [&](std::size_t i) {
            return *low + (static_cast<double>(i) + 0.5) * *bin;
        };
        const auto clearlyInside = [&](std::size_t i) {
            return centre(i) >= from + fromError && centre(i) <= till - tillError;
        };
        if (!kept) {
            for (std::size_t i = 0; moderate && i < count; ++i) {
                FUZZ_CHECK(!clearlyInside(i));
            }
            continue;
        }
        const std::string_view row = rows[next++];
        if (row == wholeRows[w]) {
            continue;
        }
        const std::vector<std::string_view> fields = Fields(row);
        FUZZ_CHECK(fields.size() >= 7 && fields.size() <= source.size());
        FUZZ_CHECK(fields[0] == source[0] && fields[1] == source[1]);
        FUZZ_CHECK(fields[4] == source[4] && fields[5] == source[5]);
        FUZZ_CHECK(IsWholeHz(fields[2]) && IsWholeHz(fields[3]));
        const std::size_t keptBins = fields.size() - 6;
        const auto levels = [](const std::vector<std::string_view>& f) { return f.begin() + 6; };
        if (!moderate || *bin <= 2.0 * (0.5 + hzError)) {
            // Whole Hz do not tell which bins were kept: they are a run of
            // the row's bins all the same.
            FUZZ_CHECK(std::search(levels(source), source.end(), levels(fields), fields.end()) !=
                       source.end());
            continue;
        }
        // The new hz_low is the kept bins' lower edge rounded to whole Hz,
        // which tells the first bin kept.
        const double newLow = *HopField(fields[2]);
        const double newHigh = *HopField(fields[3]);
        const double first = std::round((newLow - *low) / *bin);
        FUZZ_CHECK(first >= 0.0 &&
                   first + static_cast<double>(keptBins) <= static_cast<double>(count));
        const auto offset = static_cast<std::size_t>(first);
        FUZZ_CHECK(std::fabs(newLow - (*low + first * *bin)) <= 0.5 + hzError);
        FUZZ_CHECK(std::fabs(newHigh - (*low + (first + static_cast<double>(keptBins)) * *bin)) <=
                   0.5 + hzError);
        FUZZ_CHECK(std::equal(levels(fields), fields.end(),
                              levels(source) + static_cast<std::ptrdiff_t>(offset)));
        FUZZ_CHECK(centre(offset) >= from - fromError);
        FUZZ_CHECK(centre(offset + keptBins - 1) <= till + tillError);
        FUZZ_CHECK(offset == 0 || !clearlyInside(offset - 1));
        FUZZ_CHECK(offset + keptBins == count || !clearlyInside(offset + keptBins));
    }
    FUZZ_CHECK(next == rows.size());
}

// The file's last line holds more than blanks and control characters and
// has no line break: the tool stopped writing inside it.
bool StopsInsideALine(std::string_view file) {
    if (StartsWith(file, "\xEF\xBB\xBF")) {
        file.remove_prefix(3);
    }
    const std::size_t lastBreak = file.find_last_of("\r\n");
    const std::string_view last =
        lastBreak == std::string_view::npos ? file : file.substr(lastBreak + 1);
    return !Trim(last).empty();
}

// The line numbers a message names ("line 4 starts at ...").
std::vector<std::size_t> NamedLines(std::string_view message) {
    std::vector<std::size_t> named;
    for (std::size_t at = message.find("line "); at != std::string_view::npos;
         at = message.find("line ", at + 1)) {
        std::size_t number = 0;
        const char* begin = message.data() + at + 5;
        const auto result = std::from_chars(begin, message.data() + message.size(), number);
        if (result.ptr != begin) {
            named.push_back(number);
        }
    }
    return named;
}

// The sweep loop's read: a file beyond the bound for the passes raises
// before it is read; otherwise the items are those of the cropped rows read
// in memory, and either the completeness check accepts the sweep or the
// reading raises one of its messages (naming the file's lines, not the
// arranged ones) and leaves the list empty.
void CheckRead(const Input& in, const std::vector<Line>& lines,
               const belvane::ArrangedRows& cropped) {
    belvane::ScanSettings settings;
    settings.FromMHZ = in.fromHz;
    settings.TillMHZ = in.tillHz;
    settings.StepSize = std::to_string(in.stepHz);
    settings.HackRFSweeps = in.passes;
    belvane::SweepRequest request;
    try {
        request = belvane::CheckHackrfSettings(settings);
    } catch (const belvane::Error& error) {
        FUZZ_CHECK(StartsWith(error.what(), "Invalid range: ") ||
                   StartsWith(error.what(), "Invalid step \"") ||
                   StartsWith(error.what(), "Invalid number of HackRF sweeps to average: "));
        return;
    }
    FUZZ_CHECK(request.fromHz == in.fromHz && request.tillHz == in.tillHz);
    FUZZ_CHECK(request.stepHz == in.stepHz);

    belvane::LevelTexts inMemory;
    std::optional<int> memoryHighIndex;
    std::string memoryError;
    try {
        memoryHighIndex = inMemory.assignFromScanText(cropped.text, request);
    } catch (const belvane::Error& error) {
        memoryError = error.what();
    }

    const std::string path = FuzzFolder() + "scan.csv";
    belvane::fuzz::WriteBytes(path, in.file);
    const bool beyondBound =
        in.file.size() > belvane::MaxScanFileBytes(request) * static_cast<std::size_t>(in.passes);
    belvane::LevelTexts list;
    int highIndex = -1;
    try {
        highIndex = belvane::ReadHackrfSweep(list, FuzzFolder(), request, in.passes);
    } catch (const belvane::Error& error) {
        const std::string_view message = error.what();
        FUZZ_CHECK(list.count() == 0);
        if (beyondBound) {
            FUZZ_CHECK(StartsWith(message, "The scan file \"" + path + "\" is larger "));
            return;
        }
        if (!memoryError.empty()) {
            FUZZ_CHECK(message == memoryError);
            return;
        }
        FUZZ_CHECK(StartsWith(message, "hackrf_sweep wrote an incomplete sweep: "));
        for (const std::size_t line : NamedLines(message)) {
            FUZZ_CHECK(std::find(cropped.fileLines.begin(), cropped.fileLines.end(), line) !=
                       cropped.fileLines.end());
        }
        return;
    }
    FUZZ_CHECK(!beyondBound && memoryError.empty());
    FUZZ_CHECK(highIndex == *memoryHighIndex && Items(list) == Items(inMemory));
    FUZZ_CHECK(highIndex == static_cast<int>(list.count()) - 1);
    FUZZ_CHECK(!list.rows().empty());
    FUZZ_CHECK(!belvane::FindSweepFault(request, list.rows()).has_value());
    // A line without a hop stays as it is, and the check would have named it
    // unless it reads as a hop there (its three hop fields numbers, even
    // without levels); the reader takes a line of blanks and control
    // characters for an empty one. A line the file stops inside is named.
    FUZZ_CHECK(std::all_of(lines.begin(), lines.end(), [](const Line& line) {
        return line.hasHop || Trim(line.text).empty() ||
               (line.fields.size() >= 6 && HopField(line.fields[2]) && HopField(line.fields[3]) &&
                HopField(line.fields[4]));
    }));
    FUZZ_CHECK(!StopsInsideALine(in.file));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = Decode(data, size);
    const std::vector<Line> lines = FileLines(in.file);
    const belvane::ArrangedRows whole =
        belvane::ArrangeHackrfRows(in.file, std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max());
    CheckWhole(lines, whole);
    const belvane::ArrangedRows cropped = belvane::ArrangeHackrfRows(in.file, in.fromHz, in.tillHz);
    CheckCropped(lines, whole, cropped, in.fromHz, in.tillHz);
    CheckRead(in, lines, cropped);
    return 0;
}
