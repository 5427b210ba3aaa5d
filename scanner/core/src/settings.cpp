/*
 * Keeps scan settings as INI text and moves them between its lines and the typed members of
 * ScanSettings. IniFile holds the text as a list of lines: a read searches them from the top, and
 * a write replaces or adds a line, so comments and unknown keys survive a save. The table
 * kSettingRows ties each setting's section, key, default and member together, and the code below
 * dispatches on the variants in its rows. Loading starts from the defaults and then applies the
 * rows in order. Saving reads the existing file first, changes lines in memory and writes the
 * whole text once at the end.
 */
#include <belvane/error.h>
#include <belvane/files.h>
#include <belvane/settings.h>
#include <limits>
#include <type_traits>
#include <variant>

namespace belvane {
namespace {

// Longest text value a read returns.
constexpr std::size_t kMaxIniText = 2047;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Returns a view into the caller's text, so it must not outlive that text. A carriage return is
// dropped at the end only, not at the front.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Folds only the ASCII letters, by adding 32 ('A' is 65, 'a' is 97). Bytes outside A to Z must
// match exactly, so accented letters in different case count as different.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb) {
            return false;
        }
    }
    return true;
}

// Section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    // The shortest line accepted is "[]", which names a section with an empty name.
    if (line.size() < 2 || line.front() != '[') {
        return std::nullopt;
    }
    // The first closing bracket ends the name and the rest of the line is ignored: "[ Scan ] x"
    // gives "Scan". The bracket is at index 1 or later, because index 0 holds '[', so the length
    // close - 1 cannot wrap.
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(line.substr(1, close - 1));
}

// Key and value of a "key=value" line; nothing for comments and other lines.
bool SplitKeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    // Trimmed first so that an indented ';' still marks a comment. On a false return, key and
    // value are left untouched.
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') {
        return false;
    }
    // Splits at the first '=', so a value may hold more of them: "a = b=c" gives key "a" and value
    // "b=c". Both results are views into the line.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return true;
}

// Gives -1 for a character that is no hex digit; the parser tests for that before it uses the
// digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// An index outside the list gives an empty text instead of an error. CheckScanSettings depends on
// this to recognise a gain that is not in the list.
std::string_view GainText(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= kGainEntries.size()) {
        return {};
    }
    return kGainEntries[static_cast<std::size_t>(index)];
}

namespace {

// An integer of type T by the rules of IniFile::readInteger: decimal within
// T, or hexadecimal covering all bits of T (so 0xFFFFFFFF is -1 for 32 bits).
template <typename T> std::optional<T> ParseIniIntegerOf(std::string_view text) {
    using Bits = std::make_unsigned_t<T>;
    // Two limits: the digits may fill all bits while they are read, and decimal numbers are held
    // to the signed range afterwards. For 32 bits these are 4294967295 and 2147483647.
    constexpr auto kMostBits = static_cast<std::uint64_t>(std::numeric_limits<Bits>::max());
    constexpr auto kMostPositive = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    bool negative = false;
    // One sign is taken, and it must stand before the hex prefix: "-0x10" is -16, while "0x-10"
    // fails at the '-'.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool hex = false;
    // A prefix counts only with something after it. A bare "0x" or "$" is read as decimal and
    // fails at the 'x' or '$'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        hex = true;
        text.remove_prefix(1);
    }
    // Reached by an empty text or a sign alone; without this test they would parse as 0.
    if (text.empty()) {
        return std::nullopt;
    }
    const std::uint64_t base = hex ? 16U : 10U;
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        // Tests for overflow before multiplying, so the 64-bit magnitude cannot wrap. For 32 bits
        // in decimal with 429496729 read so far, a next digit 5 passes, as (4294967295 - 5) / 10
        // is 429496729, but a 6 gives 429496728 and is refused.
        if (digit < 0 || magnitude > (kMostBits - static_cast<std::uint64_t>(digit)) / base) {
            return std::nullopt;
        }
        magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
    }
    if (hex) {
        auto bits = static_cast<Bits>(magnitude);
        // A minus sign negates the bit pattern modulo the width of T, so for 32 bits "-0xFFFFFFFF"
        // is 1.
        if (negative) {
            bits = static_cast<Bits>(Bits{0} - bits);
        }
        return static_cast<T>(bits);
    }
    // The negative side reaches one further: for 32 bits "-2147483648" is accepted and
    // "2147483648" is not.
    if (magnitude > kMostPositive + (negative ? 1U : 0U)) {
        return std::nullopt;
    }
    // Negated as unsigned, because the lowest value of T has no positive counterpart and negating
    // it as signed would overflow.
    return negative ? static_cast<T>(Bits{0} - static_cast<Bits>(magnitude))
                    : static_cast<T>(magnitude);
}

} // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    return ParseIniIntegerOf<std::int32_t>(text);
}

std::optional<std::int64_t> ParseIniInteger64(std::string_view text) {
    return ParseIniIntegerOf<std::int64_t>(text);
}

// Splits at "\r\n", "\n" or a lone "\r". Empty lines inside the text are kept, but a break at the
// very end adds none: "a\nb\n" gives two lines.
IniFile IniFile::fromText(std::string_view text) {
    IniFile file;
    // A UTF-8 byte-order mark is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    // One "\r\n" anywhere is enough to make text() end every line that way, even when the breaks
    // in the input were mixed.
    if (text.find("\r\n") != std::string_view::npos) {
        file.m_lineBreak = "\r\n";
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            file.m_lines.emplace_back(text.substr(start));
            break;
        }
        file.m_lines.emplace_back(text.substr(start, end - start));
        // The pair counts as one break; otherwise each such line would be followed by an extra
        // empty one.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
    return file;
}

IniFile IniFile::load(const std::string& fileName) {
    std::string text;
    const FileRead read = AppendRegularFile(fileName, kMaxSettingsBytes, text);
    if (read.status == FileReadStatus::NotRegular || read.status == FileReadStatus::TooLarge) {
        throw Error("Cannot load settings from \"" + fileName + "\". " +
                    FileReadReason(read, kMaxSettingsBytes));
    }
    // Missing or unreadable: no error, every key is missing.
    return read.ok() ? fromText(text) : IniFile();
}

IniFile IniFile::loadForUpdate(const std::string& fileName) {
    std::string text;
    const FileRead read = AppendRegularFile(fileName, kMaxSettingsBytes, text);
    if (read.ok()) {
        return fromText(text);
    }
    // Only a missing file may start empty: rewriting a file that exists but
    // cannot be read would drop every section and key it holds.
    if (read.status == FileReadStatus::Missing) {
        return IniFile();
    }
    // Raised before anything is written, so a failed read leaves the file on disk as it was.
    throw Error("Unable to write to " + fileName);
}

// Returns the first match. The search goes on into later sections of the same name, and keys above
// the first header are never found. A key with nothing after its '=' gives an empty text, which
// callers can tell from a missing key.
std::optional<std::string> IniFile::readValue(std::string_view section,
                                              std::string_view key) const {
    bool inSection = false;
    for (const std::string& line : m_lines) {
        if (const auto name = SectionName(line)) {
            inSection = EqualNoCase(*name, section);
            continue;
        }
        std::string_view lineKey;
        std::string_view value;
        if (inSection && SplitKeyValue(line, lineKey, value) && EqualNoCase(lineKey, key)) {
            return std::string(value);
        }
    }
    return std::nullopt;
}

// The default stands in only for a missing key; a key that is present but empty reads as empty
// text.
std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const {
    std::optional<std::string> value = readValue(section, key);
    if (!value) {
        return defaultValue;
    }
    if (value->size() > kMaxIniText) {
        value->resize(kMaxIniText);
    }
    return *value;
}

// The default also replaces a value that is present but does not parse or does not fit in 32 bits.
std::int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
    const std::optional<std::string> value = readValue(section, key);
    return value ? ParseIniInteger(*value).value_or(defaultValue) : defaultValue;
}

std::int64_t IniFile::readInteger64(std::string_view section, std::string_view key,
                                    std::int64_t defaultValue) const {
    const std::optional<std::string> value = readValue(section, key);
    return value ? ParseIniInteger64(*value).value_or(defaultValue) : defaultValue;
}

// Any nonzero number is true, including -1. A word such as "true" is no integer, so it gives the
// default.
bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// Replaces the key's line in the first section of that name, or adds one there, or appends a new
// section. If the key stands only in a later section of the same name, the new line still goes
// into the first, where readValue meets it before the old one.
void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append(1, '=').append(value);
    bool inSection = false;
    std::optional<std::size_t> sectionEnd; // index after the section's last key line
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (const auto name = SectionName(m_lines[i])) {
            // The next header ends the search, even one that repeats the same name.
            if (inSection) {
                break;
            }
            inSection = EqualNoCase(*name, section);
            if (inSection) {
                // Covers a section without keys: the new line then goes directly below its header.
                sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        std::string_view lineKey;
        std::string_view lineValue;
        if (SplitKeyValue(m_lines[i], lineKey, lineValue)) {
            if (EqualNoCase(lineKey, key)) {
                // The whole line is replaced, so the key takes the caller's spelling and blanks
                // around '=' disappear.
                m_lines[i] = std::move(line);
                return;
            }
            // Moves past key lines only, so comments and empty lines that close the section stay
            // below an added key.
            sectionEnd = i + 1;
        }
    }
    if (sectionEnd) {
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), std::move(line));
        return;
    }
    std::string header(1, '[');
    header.append(section).append(1, ']');
    m_lines.push_back(std::move(header));
    m_lines.push_back(std::move(line));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, std::int64_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

// Puts a break after every line, the last one included, so saved text ends with a break even if
// the loaded text did not.
std::string IniFile::text() const {
    std::string result;
    for (const std::string& line : m_lines) {
        result += line;
        result += m_lineBreak;
    }
    return result;
}

void IniFile::save(const std::string& fileName) const {
    if (!WriteFileAtomically(fileName, text()).ok()) {
        throw Error("Unable to write to " + fileName);
    }
}

namespace {

// Joins several lambdas into one visitor, and std::visit calls the one that fits the held type
// best. A lambda naming the exact type wins over one taking auto, so the auto lambda serves as the
// remainder.
template <typename... Functions> struct Overloaded : Functions... {
    using Functions::operator()...;
};
template <typename... Functions> Overloaded(Functions...) -> Overloaded<Functions...>;

// Converts each type explicitly because the two variants differ: the table only views its default
// texts, while a SettingValue owns a std::string.
SettingValue DefaultOf(const SettingRow& row) {
    if (const auto* text = std::get_if<std::string_view>(&row.defaultValue)) {
        return std::string(*text);
    }
    if (const auto* flag = std::get_if<bool>(&row.defaultValue)) {
        return *flag;
    }
    if (const auto* hz = std::get_if<std::int64_t>(&row.defaultValue)) {
        return *hz;
    }
    return std::get<std::int32_t>(row.defaultValue);
}

// Demands the exact type and converts nothing: a 32-bit integer given to a frequency member
// throws. The reference points into value and is valid only as long as value is.
template <typename T> const T& ValueAs(const SettingRow& row, const SettingValue& value) {
    if (const T* typed = std::get_if<T>(&value)) {
        return *typed;
    }
    throw Error("Setting " + std::string(row.key) + " got a value of another type");
}

// The value of the row's key in the file, read by the form of its member.
SettingValue ReadRow(const IniFile& ini, const SettingRow& row) {
    // The std::get calls below cannot fail, since DefaultsMatchMembers proves at compile time that
    // the default's type fits the member's form.
    const SettingValue fallback = DefaultOf(row);
    return std::visit(
        Overloaded{
            [&](IntegerMember) -> SettingValue {
                return ini.readInteger(row.section, row.key, std::get<std::int32_t>(fallback));
            },
            [&](FrequencyMember) -> SettingValue {
                return ini.readInteger64(row.section, row.key, std::get<std::int64_t>(fallback));
            },
            [&](TextMember) -> SettingValue {
                return ini.readString(row.section, row.key, std::get<std::string>(fallback));
            },
            [&](auto) -> SettingValue {
                // Serves both remaining forms, a plain flag and a flag in a group.
                return ini.readBool(row.section, row.key, std::get<bool>(fallback));
            },
        },
        row.member);
}

// Every row's default has the type of its member: checked at compile time.
consteval bool DefaultsMatchMembers() {
    for (const SettingRow& row : kSettingRows) {
        // Visits member and default together, so each pairing of types picks one lambda. A bool
        // default on an integer member could convert to std::int32_t, but the auto pair fits
        // exactly and wins, which gives false as intended.
        const bool matches = std::visit(Overloaded{
                                            [](IntegerMember, std::int32_t) { return true; },
                                            [](FrequencyMember, std::int64_t) { return true; },
                                            [](FlagMember, bool) { return true; },
                                            [](GroupFlag, bool) { return true; },
                                            [](TextMember, std::string_view) { return true; },
                                            [](auto, auto) { return false; },
                                        },
                                        row.member, row.defaultValue);
        if (!matches) {
            return false;
        }
    }
    return true;
}
static_assert(DefaultsMatchMembers(), "a setting's default does not match its member");

} // namespace

// Takes its defaults from the same table that loading uses, so a new setting's default is given in
// one place, its row.
ScanSettings::ScanSettings() {
    for (const SettingRow& row : kSettingRows) {
        SetSetting(*this, row, DefaultOf(row));
    }
}

// The row's member is a pointer to member, or for a group flag a pointer to the group's array plus
// an index.
SettingValue GetSetting(const ScanSettings& settings, const SettingRow& row) {
    return std::visit(
        Overloaded{
            [&](GroupFlag flag) -> SettingValue { return (settings.*flag.group).at(flag.index); },
            [&](auto member) -> SettingValue { return settings.*member; },
        },
        row.member);
}

// Throws through ValueAs when the value's type does not fit the member, before the setting is
// changed.
void SetSetting(ScanSettings& settings, const SettingRow& row, const SettingValue& value) {
    std::visit(
        Overloaded{
            [&](IntegerMember member) { settings.*member = ValueAs<std::int32_t>(row, value); },
            [&](FrequencyMember member) { settings.*member = ValueAs<std::int64_t>(row, value); },
            [&](FlagMember member) { settings.*member = ValueAs<bool>(row, value); },
            [&](TextMember member) { settings.*member = ValueAs<std::string>(row, value); },
            [&](GroupFlag flag) {
                auto& group = settings.*flag.group;
                const bool set = ValueAs<bool>(row, value);
                // A radio group: the flag that is set takes the mark from the others.
                if (set) {
                    group.fill(false);
                }
                // Clearing a flag leaves the others alone, so a group may end with none set. With
                // {true, false, false}, setting index 2 gives {false, false, true}, and clearing
                // it then gives all false.
                group.at(flag.index) = set;
            },
        },
        row.member);
}

// A missing or unreadable file gives the defaults, because each row then falls back to its own.
ScanSettings LoadSettings(const std::string& fileName) {
    const IniFile ini = IniFile::load(fileName);
    ScanSettings settings;
    // In row order, so that of several crop keys read as true the last wins.
    for (const SettingRow& row : kSettingRows) {
        SetSetting(settings, row, ReadRow(ini, row));
    }
    return settings;
}

void SaveSettings(const std::string& fileName, const ScanSettings& settings) {
    IniFile ini = IniFile::loadForUpdate(fileName);
    for (const SettingRow& row : kSettingRows) {
        // Such a row is read but not written, so its line in the file stays as the user left it.
        if (row.use == SettingUse::ReadOnly) {
            continue;
        }
        // Both integer widths need their own lambda: without the first, a std::int32_t would
        // convert equally well to std::int64_t and bool, and the call would be ambiguous.
        std::visit(
            Overloaded{
                [&](std::int32_t value) { ini.writeInteger(row.section, row.key, value); },
                [&](std::int64_t value) { ini.writeInteger(row.section, row.key, value); },
                [&](bool value) { ini.writeBool(row.section, row.key, value); },
                [&](const std::string& value) { ini.writeString(row.section, row.key, value); },
            },
            GetSetting(settings, row));
    }
    // Written once, after all rows, so an error on the way leaves the file untouched.
    ini.save(fileName);
}

} // namespace belvane
