#include <algorithm>
#include <array>
#include <belvane/error.h>
#include <belvane/number_format.h>
#include <belvane/scan_file.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace belvane {
namespace {

// The replacement text of a non-finite level; it sits at the start of the
// list's buffer so that replaced items can point at it.
constexpr std::string_view kMinusOne = "-1.00";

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

// Joined text: per line, drop the six leading fields, trim, then append
// ", "; the final ", " is removed. Works in place on `text`: the file's bytes
// sit in text[source, text.size()) and the joined text is written from
// `target` on. `source - target` must be at least the number of CR and LF
// bytes plus 2, which keeps every write behind the bytes still to be read.
// Returns the end of the joined text.
std::size_t JoinLevelFields(std::string& text, std::size_t target, std::size_t source) {
    char* const base = text.data();
    const std::size_t end = text.size();
    const std::size_t start = target;
    std::size_t read = source;
    std::size_t write = target;
    // Position of the next LF at or after `read` (end when there is none);
    // kept across lines so that a file with CR line breaks only is not
    // searched to its end once per line.
    std::size_t nextLf = 0;
    bool lfKnown = false;
    while (read < end) {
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
        for (int field = 0; field < 6; ++field) {
            const auto* comma =
                static_cast<const char*>(std::memchr(base + restStart, ',', lineEnd - restStart));
            if (comma == nullptr) {
                break;
            }
            restStart = static_cast<std::size_t>(comma - base) + 1;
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

int LevelTexts::assignFromScanText(std::string_view fileBytes) {
    m_text.assign(kMinusOne);
    m_text.append(fileBytes);
    return joinAndSplit(kMinusOne.size());
}

// The file's bytes are in m_text from contentStart on; they become the joined
// text (in place, after making room for the ", " that lines may gain) and
// then the items.
int LevelTexts::joinAndSplit(std::size_t contentStart) {
    const std::string_view content(m_text.data() + contentStart, m_text.size() - contentStart);
    if (content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF") {
        const std::string converted = Utf16ToUtf8(content.substr(2), content[0] == '\xFE');
        m_text.resize(contentStart);
        m_text.append(converted);
        return joinAndSplit(contentStart);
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
    m_text.resize(JoinLevelFields(m_text, target, shifted));
    split();
    return static_cast<int>(m_items.size()) - 1;
}

int LevelTexts::readScanFile(const std::string& path) {
    clear();
    const auto openError = [&path](int error) {
        return Error("Cannot open file \"" + path + "\". " + std::strerror(error));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw openError(errno);
    }
    const std::size_t start = m_text.size();
    std::size_t got = start;
    int error = 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else {
        m_text.resize(start + static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
        for (;;) {
            if (got == m_text.size()) {
                // The file may have grown since fstat: read on until its end.
                m_text.resize(m_text.size() + 65536);
            }
            const ssize_t n = ::read(fd, m_text.data() + got, m_text.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (error != 0) {
        clear();
        throw openError(error);
    }
    m_text.resize(got);
    return joinAndSplit(start);
}

// Splits the joined text at commas with '"' as quote character: characters 1
// to 32 before an item and after it are skipped; a quoted item runs to its
// closing quote ("" inside stands for one quote), any other item up to the
// next comma or character up to 32; a comma as the very last character adds
// an empty item. A NUL byte ends the text. Quoted items are unescaped in
// place; every item is an offset and length into the buffer.
void LevelTexts::split() {
    m_items.clear();
    if (m_text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("The scan file is too large");
    }
    char* const t = m_text.data();
    std::size_t p = kMinusOne.size();
    std::size_t e = m_text.size();
    if (const void* nul = std::memchr(t + p, '\0', e - p)) {
        e = static_cast<std::size_t>(static_cast<const char*>(nul) - t);
    }
    // t[e] is a NUL (the string's terminator or the first NUL byte), which
    // stops every scan below, so the loops need no bounds test of their own.
    m_items.reserve(CountBytes(t + p, e - p, ',') + 2);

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
    auto skippable = [t](std::size_t i) { return kSkippable[static_cast<unsigned char>(t[i])]; };
    auto add = [this](std::size_t offset, std::size_t length) {
        m_items.push_back(
            Span{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
    };

    while (skippable(p)) {
        ++p;
    }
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
            while (!kEndsItem[static_cast<unsigned char>(t[p])]) {
                ++p;
            }
            add(start, p - start);
        }
        while (skippable(p)) {
            ++p;
        }
        if (t[p] == ',' && p < e) {
            if (p + 1 == e) {
                add(p + 1, 0);
            }
            ++p;
            while (skippable(p)) {
                ++p;
            }
        }
    }
}

int ReadScanFile(LevelTexts& list, const std::string& programFolder) {
    return list.readScanFile(programFolder + "scan.csv");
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
        throw Error("'" + std::string(text) + "' is not a valid floating point value");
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
        throw std::invalid_argument("ParseLevels: HighIndex beyond the list or the arrays");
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
