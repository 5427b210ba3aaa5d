// The settings file: LoadSettings on any text, and SaveSettings then
// LoadSettings round trips of fuzzer-chosen values over that text.
//
// Input bytes (a missing byte reads as 0):
//   0-1    bits 0-9: the ten check-box and menu settings in key order;
//          bit 10: a settings file exists before the save
//   2      crop item checked (byte % 12; 11: none)
//   3-38   FromMHZ, TillMHZ, Gain, PPM, ChooseDongle, SplitterY, LevelColor,
//          MaxColor, WFColor (signed 32-bit, little-endian)
//   39     length of the step text (byte % 64), then its bytes
//   rest   the existing settings file
#include "fuzz_support.h"

#include <algorithm>
#include <belvane/settings.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using belvane::ScanSettings;
using belvane::fuzz::FuzzFolder;

class Bytes {
public:
    explicit Bytes(std::string_view bytes) : m_bytes(bytes) {}
    std::string_view take(std::size_t n) {
        const std::string_view part = m_bytes.substr(0, n);
        m_bytes.remove_prefix(part.size());
        return part;
    }
    std::uint32_t number(std::size_t n) {
        std::uint32_t value = 0;
        const std::string_view part = take(n);
        for (std::size_t i = 0; i < part.size(); ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(part[i])) << (8 * i);
        }
        return value;
    }
    std::string_view rest() const { return m_bytes; }

private:
    std::string_view m_bytes;
};

// A step text the settings file can carry: a value ends at the line break
// and loses the blanks around it.
std::string Storable(std::string_view typed) {
    std::string text;
    for (const char c : typed) {
        if (c != '\r' && c != '\n') {
            text += c;
        }
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back())) {
        text.pop_back();
    }
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    text.erase(text.begin(), first);
    return text;
}

ScanSettings Chosen(Bytes& in, bool& fileExists) {
    ScanSettings s;
    const std::uint32_t bits = in.number(2);
    bool* const checks[] = {&s.TunerAGC,       &s.DrawMaxPower,   &s.AutoAxis,       &s.LeftAxis,
                            &s.BottomAxis,     &s.LimitWaterFall, &s.DrawTimeMarker, &s.MarkPeaks,
                            &s.DirectSampling, &s.Enablepeakhold};
    for (std::size_t i = 0; i < std::size(checks); ++i) {
        *checks[i] = (bits >> i & 1) != 0;
    }
    fileExists = (bits >> 10 & 1) != 0;
    const std::uint32_t crop = in.number(1) % (belvane::kCropCount + 1);
    if (crop < belvane::kCropCount) {
        s.Crop[crop] = true;
    }
    // The range is held in 64 bits; its values here are the input's signed
    // 32-bit numbers, widened.
    for (std::int64_t* frequency : {&s.FromMHZ, &s.TillMHZ}) {
        *frequency = static_cast<std::int32_t>(in.number(4));
    }
    for (std::int32_t* number :
         {&s.Gain, &s.PPM, &s.ChooseDongle, &s.SplitterY, &s.LevelColor, &s.MaxColor, &s.WFColor}) {
        *number = static_cast<std::int32_t>(in.number(4));
    }
    s.StepSize = Storable(in.take(in.number(1) % 64));
    return s;
}

// The lines of a settings file as the reader splits them: at CR, LF or CR LF,
// after a UTF-8 byte-order mark.
std::vector<std::string> Lines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        start = end;
    }
    return lines;
}

// A "key=value" line, which a save may replace; every other line (section
// headers, comments, anything else) it must keep.
bool IsKeyLine(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto first = std::find_if_not(line.begin(), line.end(), blank);
    if (first == line.end() || *first == ';' || line.find('=') == std::string_view::npos) {
        return false;
    }
    if (*first == '[') {
        std::string_view rest = line.substr(static_cast<std::size_t>(first - line.begin()));
        while (!rest.empty() && (blank(rest.back()) || rest.back() == '\r')) {
            rest.remove_suffix(1);
        }
        // A section header, whatever follows its closing bracket.
        return rest.size() < 2 || rest.find(']') == std::string_view::npos;
    }
    return true;
}

bool KeepsOtherLines(const std::vector<std::string>& before,
                     const std::vector<std::string>& after) {
    std::size_t at = 0;
    for (const std::string& line : before) {
        if (IsKeyLine(line)) {
            continue;
        }
        while (at < after.size() && after[at] != line) {
            ++at;
        }
        if (at == after.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(std::string_view(reinterpret_cast<const char*>(data), size));
    bool fileExists = false;
    const ScanSettings chosen = Chosen(in, fileExists);
    const std::string file = FuzzFolder() + "belvane.ini";
    const std::string_view original = in.rest();
    if (fileExists) {
        belvane::fuzz::WriteBytes(file, original);
    } else {
        std::filesystem::remove(file);
    }

    // Any text loads; what it does not set keeps its default, texts are cut
    // to 2047 characters and at most one crop item stays checked.
    const ScanSettings before = belvane::LoadSettings(file);
    FUZZ_CHECK(fileExists || before == ScanSettings());
    FUZZ_CHECK(before.StepSize.size() <= 2047);
    FUZZ_CHECK(std::count(before.Crop.begin(), before.Crop.end(), true) <= 1);

    // What was saved loads back; the read-only keys keep what the file held.
    belvane::SaveSettings(file, chosen);
    ScanSettings expected = chosen;
    expected.MaxDb = before.MaxDb;
    expected.MinDb = before.MinDb;
    const ScanSettings after = belvane::LoadSettings(file);
    FUZZ_CHECK(after == expected);

    // Saving what was loaded changes no byte, and no line other than the
    // values of keys was lost or reordered.
    const std::string saved = belvane::fuzz::ReadBytes(file);
    belvane::SaveSettings(file, after);
    FUZZ_CHECK(belvane::fuzz::ReadBytes(file) == saved);
    FUZZ_CHECK(KeepsOtherLines(Lines(fileExists ? original : std::string_view()), Lines(saved)));
    return 0;
}
