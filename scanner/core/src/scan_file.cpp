#include <algorithm>
#include <array>
#include <belvane/error.h>
#include <belvane/files.h>
#include <belvane/number_format.h>
#include <belvane/scan_file.h>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/statvfs.h>

namespace belvane {
namespace {

// The replacement text of a non-finite level; it sits at the start of the
// list's buffer so that replaced items can point at it.
constexpr std::string_view kMinusOne = "-1.00";

// Items are offsets and lengths of 32 bits into the buffer.
constexpr std::size_t kMaxTextBytes = std::numeric_limits<std::uint32_t>::max();

// Texts that stand for a level the C library could not print as a number:
// "-1.#J" from the Windows C library, the rest from glibc (rtl_power prints
// "-inf" for a bin of zero power).
bool IsNonFiniteText(std::string_view item) {
    return item == "-1.#J" || item == "-inf" || item == "inf" || item == "-nan" || item == "nan";
}

// Number of bytes equal to c, for bytes that are frequent (commas): counted
// in blocks of 255 with a byte-wide sum, which vectorises well.
std::size_t CountBytes(const char* bytes, std::size_t size, char c) {
    std::size_t total = 0;
    while (size > 0) {
        const std::size_t block = std::min<std::size_t>(size, 255);
        unsigned char sum = 0;
        for (std::size_t i = 0; i < block; ++i) {
            sum = static_cast<unsigned char>(sum + (bytes[i] == c ? 1 : 0));
        }
        total += sum;
        bytes += block;
        size -= block;
    }
    return total;
}

// Number of bytes equal to c, for bytes that are rare (line breaks).
std::size_t CountOccurrences(const char* bytes, std::size_t size, char c) {
    std::size_t total = 0;
    const char* const end = bytes + size;
    while (const void* found = std::memchr(bytes, c, static_cast<std::size_t>(end - bytes))) {
        ++total;
        bytes = static_cast<const char*>(found) + 1;
    }
    return total;
}

bool IsBlankOrControl(unsigned char c) {
    return c <= 32;
}

} // namespace

bool ParseHopField(const char* begin, const char* end, double& value) {
    while (begin < end && IsBlankOrControl(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    while (end > begin && IsBlankOrControl(static_cast<unsigned char>(end[-1]))) {
        --end;
    }
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    return begin < end && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

namespace {

// Joined text: per line, drop the six leading fields, trim, then append
// ", "; the final ", " is removed. Works in place on `text`: the file's bytes
// sit in text[source, text.size()) and the joined text is written from
// `target` on. `source - target` must be at least the number of CR and LF
// bytes plus 2, which keeps every write behind the bytes still to be read.
// Every line that is not empty gets a row: its hop fields (read before the
// line is overwritten), its level count and whether a line break ends it.
// Returns the end of the joined text.
std::size_t JoinLevelFields(std::string& text, std::size_t target, std::size_t source,
                            std::vector<SweepRow>& rows) {
    char* const base = text.data();
    const std::size_t end = text.size();
    const std::size_t start = target;
    std::size_t read = source;
    std::size_t write = target;
    std::size_t lineNumber = 0;
    // Position of the next LF at or after `read` (end when there is none);
    // kept across lines so that a file with CR line breaks only is not
    // searched to its end once per line.
    std::size_t nextLf = 0;
    bool lfKnown = false;
    while (read < end) {
        ++lineNumber;
        // One line: up to the next CR or LF.
        const char* lineStart = base + read;
        if (!lfKnown || nextLf < read) {
            const auto* lf = static_cast<const char*>(std::memchr(lineStart, '\n', end - read));
            nextLf = lf != nullptr ? static_cast<std::size_t>(lf - base) : end;
            lfKnown = true;
        }
        std::size_t lineEnd = nextLf;
        const auto* cr = static_cast<const char*>(std::memchr(lineStart, '\r', lineEnd - read));
        if (cr != nullptr) {
            lineEnd = static_cast<std::size_t>(cr - base);
        }
        std::size_t next = lineEnd;
        if (next < end) {
            next += (base[next] == '\r' && next + 1 < end && base[next + 1] == '\n') ? 2 : 1;
        }

        // Six times: drop up to and including the first comma, if any.
        std::size_t restStart = read;
        std::size_t commas[6] = {};
        int found = 0;
        for (; found < 6; ++found) {
            const auto* comma =
                static_cast<const char*>(std::memchr(base + restStart, ',', lineEnd - restStart));
            if (comma == nullptr) {
                break;
            }
            commas[found] = static_cast<std::size_t>(comma - base);
            restStart = commas[found] + 1;
        }
        std::size_t restEnd = lineEnd;
        while (restStart < restEnd &&
               IsBlankOrControl(static_cast<unsigned char>(base[restStart]))) {
            ++restStart;
        }
        while (restEnd > restStart &&
               IsBlankOrControl(static_cast<unsigned char>(base[restEnd - 1]))) {
            --restEnd;
        }
        std::size_t lineContent = read;
        while (lineContent < lineEnd &&
               IsBlankOrControl(static_cast<unsigned char>(base[lineContent]))) {
            ++lineContent;
        }
        if (lineContent < lineEnd) {
            SweepRow row;
            row.line = lineNumber;
            // Fields 3, 4 and 5 lie between the second and the fifth comma.
            row.hasHop = found >= 5 &&
                         ParseHopField(base + commas[1] + 1, base + commas[2], row.lowHz) &&
                         ParseHopField(base + commas[2] + 1, base + commas[3], row.highHz) &&
                         ParseHopField(base + commas[3] + 1, base + commas[4], row.binHz);
            row.levels = restEnd > restStart
                             ? CountBytes(base + restStart, restEnd - restStart, ',') + 1
                             : 0;
            row.ended = lineEnd < end;
            rows.push_back(row);
        }
        const std::size_t length = restEnd - restStart;
        std::memmove(base + write, base + restStart, length);
        write += length;
        base[write++] = ',';
        base[write++] = ' ';
        read = next;
    }
    if (write - start >= 2) {
        write -= 2;
    }
    return write;
}

// Converts a UTF-16 text (after its byte-order mark) to UTF-8.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? static_cast<std::uint32_t>(a << 8 | b)
                         : static_cast<std::uint32_t>(b << 8 | a);
    };
    auto put = [&out](std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        put(cp);
    }
    return out;
}

} // namespace

LevelTexts::LevelTexts() {
    m_text.assign(kMinusOne);
}

void LevelTexts::clear() {
    m_text.assign(kMinusOne);
    m_items.clear();
    m_rows.clear();
}

std::string_view LevelTexts::item(std::size_t index) const {
    const Span span = m_items[index];
    return std::string_view(m_text.data() + span.offset, span.length);
}

void LevelTexts::replaceByMinusOne(std::size_t index) {
    m_items[index] = Span{0, static_cast<std::uint32_t>(kMinusOne.size())};
}

std::size_t LevelTexts::storageBytes() const {
    return m_text.capacity() + m_items.capacity() * sizeof(Span);
}

int LevelTexts::assignFromScanText(std::string_view fileBytes,
                                   const std::optional<SweepRequest>& request) {
    m_text.assign(kMinusOne);
    m_text.append(fileBytes);
    return joinAndSplit(kMinusOne.size(), request);
}

// The file's bytes are in m_text from contentStart on; they become the joined
// text (in place, after making room for the ", " that lines may gain) and
// then the items.
int LevelTexts::joinAndSplit(std::size_t contentStart, const std::optional<SweepRequest>& request) {
    const std::string_view content(m_text.data() + contentStart, m_text.size() - contentStart);
    if (content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF") {
        const std::string converted = Utf16ToUtf8(content.substr(2), content[0] == '\xFE');
        m_text.resize(contentStart);
        m_text.append(converted);
        return joinAndSplit(contentStart, request);
    }
    std::size_t source = contentStart;
    if (content.substr(0, 3) == "\xEF\xBB\xBF") {
        source += 3;
    }
    const std::size_t size = m_text.size() - source;
    const char* const bytes = m_text.data() + source;
    const std::size_t breaks =
        CountOccurrences(bytes, size, '\n') + CountOccurrences(bytes, size, '\r');
    const std::size_t target = kMinusOne.size();
    const std::size_t shifted = target + breaks + 2;
    if (shifted > source) {
        m_text.resize(shifted + size);
    }
    std::memmove(m_text.data() + shifted, m_text.data() + source, size);
    m_text.resize(shifted + size);
    m_rows.clear();
    m_text.resize(JoinLevelFields(m_text, target, shifted, m_rows));
    split(request);
    return static_cast<int>(m_items.size()) - 1;
}

namespace {

// Appends the scan file's bytes to `into`, at most `limit` of them; raises
// the errors of LevelTexts::readScanFile.
void AppendScanFile(const std::string& path, std::size_t limit,
                    const std::optional<SweepRequest>& request, std::string& into) {
    const FileRead read = AppendRegularFile(path, limit, into);
    if (read.status == FileReadStatus::TooLarge) {
        if (!request) {
            throw Error("The scan file is too large");
        }
        throw Error("The scan file \"" + path + "\" is larger than " + DescribeSweep(*request) +
                    " can be (" + ByteCountText(limit) + ")");
    }
    if (!read.ok()) {
        throw Error("Cannot open file \"" + path + "\". " + FileReadReason(read, limit));
    }
}

} // namespace

int LevelTexts::readScanFile(const std::string& path, const std::optional<SweepRequest>& request) {
    clear();
    const std::size_t limit =
        std::min(kMaxTextBytes - m_text.size(), request ? MaxScanFileBytes(*request) : SIZE_MAX);
    AppendScanFile(path, limit, request, m_text);
    return joinAndSplit(kMinusOne.size(), request);
}

std::string ReadScanBytes(const std::string& path, const SweepRequest& request,
                          std::size_t maxBytes) {
    std::string bytes;
    AppendScanFile(path, std::min(kMaxTextBytes, maxBytes), request, bytes);
    return bytes;
}

// Splits the joined text at commas with '"' as quote character: characters 1
// to 32 before an item and after it are skipped; a quoted item runs to its
// closing quote ("" inside stands for one quote), any other item up to the
// next comma or character up to 32; a comma as the very last character adds
// an empty item. A NUL byte ends the text. Quoted items are unescaped in
// place; every item is an offset and length into the buffer. Every scan is
// bounded by the text's end.
void LevelTexts::split(const std::optional<SweepRequest>& request) {
    m_items.clear();
    if (m_text.size() > kMaxTextBytes) {
        throw Error("The scan file is too large");
    }
    char* const t = m_text.data();
    std::size_t p = kMinusOne.size();
    std::size_t e = m_text.size();
    if (const void* nul = std::memchr(t + p, '\0', e - p)) {
        e = static_cast<std::size_t>(static_cast<const char*>(nul) - t);
    }
    // Each item but the last ends at a comma, so this bounds the items
    // before their storage is taken.
    const std::size_t most = CountBytes(t + p, e - p, ',') + 1;
    if (request && most > MaxSweepLevels(*request, m_rows.size())) {
        const std::size_t allowed = MaxSweepLevels(*request, m_rows.size());
        m_text.assign(kMinusOne);
        m_rows.clear();
        throw Error("The scan file holds " + std::to_string(most) + " levels, more than " +
                    DescribeSweep(*request) + " can hold (" + std::to_string(allowed) + ")");
    }
    if (most > static_cast<std::size_t>(INT_MAX)) {
        throw Error("The scan file is too large");
    }
    m_items.reserve(most);

    static constexpr auto kSkippable = [] {
        std::array<bool, 256> table{};
        for (int c = 1; c <= 32; ++c) {
            table[static_cast<std::size_t>(c)] = true;
        }
        return table;
    }();
    static constexpr auto kEndsItem = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c <= 32; ++c) {
            table[static_cast<std::size_t>(c)] = true;
        }
        table[static_cast<unsigned char>(',')] = true;
        return table;
    }();
    auto skip = [t, e, &p] {
        while (p < e && kSkippable[static_cast<unsigned char>(t[p])]) {
            ++p;
        }
    };
    auto add = [this](std::size_t offset, std::size_t length) {
        m_items.push_back(
            Span{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
    };

    skip();
    while (p < e) {
        if (t[p] == '"') {
            ++p;
            const std::size_t start = p;
            std::size_t w = p;
            while (p < e) {
                if (t[p] == '"') {
                    if (p + 1 < e && t[p + 1] == '"') {
                        t[w++] = '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                t[w++] = t[p++];
            }
            add(start, w - start);
        } else {
            const std::size_t start = p;
            while (p < e && !kEndsItem[static_cast<unsigned char>(t[p])]) {
                ++p;
            }
            add(start, p - start);
        }
        skip();
        if (p < e && t[p] == ',') {
            if (p + 1 == e) {
                add(p + 1, 0);
            }
            ++p;
            skip();
        }
    }
}

int ReadScanFile(LevelTexts& list, const std::string& programFolder) {
    return list.readScanFile(programFolder + "scan.csv");
}

std::string FullDiskCause(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) == 0 &&
        static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize < kFullDiskBytes) {
        return "the disk holding scan.csv is full";
    }
    return {};
}

int ReadRtlPowerSweep(LevelTexts& list, const std::string& programFolder,
                      const SweepRequest& request) {
    const int highIndex = list.readScanFile(programFolder + "scan.csv", request);
    if (const std::optional<SweepFault> fault = FindSweepFault(request, list.rows())) {
        // rtl_power exits with status 0 after a failed write, so the file
        // system is the one place that can tell a full disk.
        const std::string cause = FullDiskCause(programFolder);
        list.clear();
        throw Error(IncompleteSweepMessage(kRtlPowerLimits.tool, request, *fault, cause));
    }
    return highIndex;
}

void SizeArrays(SweepArrays& arrays, int highIndex) {
    const std::size_t length = highIndex < 0 ? 0 : static_cast<std::size_t>(highIndex) + 1;
    arrays.BinFrequencies.resize(length, 0.0);
    arrays.MaxLevels.resize(length, 0.0);
    arrays.Levels.resize(length, 0.0);
    arrays.PeakFlags.resize(length, 0);
    arrays.HighIndex = highIndex < 0 ? -1 : highIndex;
    if (arrays.ResetMaxPending) {
        arrays.ResetMaxPending = false;
        std::fill(arrays.MaxLevels.begin(), arrays.MaxLevels.end(), kResetMaxLevel);
    }
}

double ParseLevelText(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlankOrControl(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    std::string_view number = text;
    // from_chars takes a '-' but no '+'; a '+' directly before the digits is a
    // valid sign.
    if (number.size() > 1 && number.front() == '+' && number[1] != '-' && number[1] != '+') {
        number.remove_prefix(1);
    }
    double value = 0.0;
    const char* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, value, std::chars_format::general);
    if (number.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        throw Error("'" + Excerpt(text) + "' is not a valid floating point value");
    }
    return value;
}

void ParseLevels(LevelTexts& list, int highIndex, SweepArrays& arrays) {
    SetDecimalSeparator('.');
    if (highIndex < 0) {
        return;
    }
    const auto count = static_cast<std::size_t>(highIndex) + 1;
    if (count > list.count() || count > arrays.Levels.size() || count > arrays.MaxLevels.size()) {
        throw Error("ParseLevels: HighIndex beyond the list or the arrays");
    }
    double* const levels = arrays.Levels.data();
    double* const maxLevels = arrays.MaxLevels.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view item = list.item(i);
        double level = 0.0;
        if (IsNonFiniteText(item)) {
            list.replaceByMinusOne(i);
            level = -1.0;
        } else {
            level = ParseLevelText(item);
        }
        levels[i] = level;
        if (!(maxLevels[i] >= level)) {
            maxLevels[i] = level;
        }
    }
}

} // namespace belvane
