#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belvane {

// Entries of the StepSize drop-down list, in order. Other texts can be typed.
inline constexpr std::array<std::string_view, 7> kStepSizeEntries = {"1k",  "5k",   "10k", "25k",
                                                                     "50k", "100k", "1M"};

// Entries of the Gain drop-down list (dB); settings store the index, the
// rtl_power command line the text.
inline constexpr std::array<std::string_view, 29> kGainEntries = {
    "0.0",  "0.9",  "1.4",  "2.7",  "3.7",  "7.7",  "8.7",  "12.5", "14.4", "15.7",
    "16.6", "19.7", "20.7", "22.9", "25.4", "28.0", "29.7", "32.8", "33.8", "36.4",
    "37.2", "38.6", "40.2", "42.1", "43.4", "43.9", "44.5", "48.0", "49.6"};

// Text of the gain entry with this index; empty when the index is outside the
// list (the list then has no selected entry).
std::string_view GainText(int index);

// The eleven crop items Crop0 .. Crop100, in menu order.
inline constexpr int kCropCount = 11;
// Captions "0%" .. "100%".
inline constexpr std::array<std::string_view, kCropCount> kCropCaptions = {
    "0%", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"};

// Colours: red in the lowest byte, green in the second, blue in the third.
inline constexpr std::int32_t kColorRed = 0x0000FF;
inline constexpr std::int32_t kColorLime = 0x00FF00;
inline constexpr std::int32_t kColorGreen = 0x008000;
inline constexpr std::int32_t kColorBlue = 0xFF0000;

// All persisted control values of the main window, with the defaults a first
// start without a settings file shows. Members are in the order of the keys
// of the settings file (see kSettingKeys); member names are the controls'.
struct ScanSettings {
    std::int32_t FromMHZ = 64000000;      // key FromMHZ, Hz
    std::int32_t TillMHZ = 108000000;     // key TillMHZ, Hz
    bool TunerAGC = false;                // key TunerAGC, check box "AGC"
    bool DrawMaxPower = false;            // key DrawMax, check box "Maximums"
    bool AutoAxis = false;                // key AutoAxis, check box "Auto dB"
    bool LeftAxis = true;                 // key LeftAxis, menu item
    bool BottomAxis = true;               // key BottomAxis, menu item
    bool LimitWaterFall = false;          // key LimitWF, menu item
    bool DrawTimeMarker = false;          // key DrawTime, menu item
    bool MarkPeaks = false;               // key MarkPeaks, menu item
    bool DirectSampling = false;          // key DSampling, menu item
    bool Enablepeakhold = false;          // key EPeakHold, menu item
    std::string StepSize = "100k";        // key StepSizeT, text of the StepSize list
    std::int32_t Gain = 0;                // key Gain, index into kGainEntries (may be outside)
    std::int32_t PPM = 0;                 // key PPM (the spin box clamps to -500..500)
    std::int32_t ChooseDongle = 0;        // key Dongle (the spin box clamps to 0..100)
    std::int32_t SplitterY = 250;         // key SplitterY, height of Chart1 in pixels
    std::int32_t LevelColor = kColorBlue; // key LevelColor
    std::int32_t MaxColor = kColorRed;    // key MaxColor
    std::int32_t WFColor = kColorRed;     // key WFColor
    // keys Crop0 .. Crop100; a radio group: at most one is normally set.
    std::array<bool, kCropCount> Crop{};
    std::int32_t MaxDb = 0;    // key MaxDb, read only (never written)
    std::int32_t MinDb = -120; // key MinDb, read only (never written)

    bool operator==(const ScanSettings&) const = default;
};

// Key names of the settings file, in the order they are written and read.
// MaxDb and MinDb (kReadOnlySettingKeys) are read after them, never written.
inline constexpr std::array<std::string_view, 31> kSettingKeys = {
    "FromMHZ", "TillMHZ",  "TunerAGC",  "DrawMax",    "AutoAxis",  "LeftAxis",  "BottomAxis",
    "LimitWF", "DrawTime", "MarkPeaks", "DSampling",  "EPeakHold", "StepSizeT", "Gain",
    "PPM",     "Dongle",   "SplitterY", "LevelColor", "MaxColor",  "WFColor",   "Crop0",
    "Crop10",  "Crop20",   "Crop30",    "Crop40",     "Crop50",    "Crop60",    "Crop70",
    "Crop80",  "Crop90",   "Crop100"};
inline constexpr std::array<std::string_view, 2> kReadOnlySettingKeys = {"MaxDb", "MinDb"};

// Section that holds all settings.
inline constexpr std::string_view kSettingsSection = "App";

// Reads the settings of section "App". A missing or unreadable file is no
// error: every key takes its default. A value of the wrong form (integer,
// Boolean, colour that is no integer) takes the key's default; integers may
// be decimal with an optional sign, or hexadecimal after "0x"/"0X" (more than
// two characters) or "$"; Booleans are integers, non-zero meaning true; texts
// are cut to 2047 characters. When several crop keys are true only the last
// one read (the highest percentage) stays set, as the radio group does.
// Values are returned unclamped; the windows clamp PPM and ChooseDongle as
// their spin boxes do. The caller sets ResetMaxPending afterwards.
ScanSettings LoadSettings(const std::string& fileName);

// Writes every key of kSettingKeys (not MaxDb/MinDb) into section "App" of
// the file, in order; other sections, keys and lines of an existing file stay
// unchanged. The file is replaced atomically (temporary file beside it, then a
// rename), so a failure leaves the old file whole; it raises
// Error("Unable to write to <fileName>").
void SaveSettings(const std::string& fileName, const ScanSettings& settings);

// The INI reader/writer behind LoadSettings/SaveSettings. Section and key
// names match without regard to case; blanks around keys and values are
// ignored on reading; a value is the text after the first '='.
class IniFile {
public:
    IniFile() = default;

    // Reads the file; a missing or unreadable file gives an empty IniFile.
    static IniFile Load(const std::string& fileName);
    // Reads a file that is about to be rewritten: a missing file gives an
    // empty IniFile, one that exists but cannot be read raises
    // Error("Unable to write to <fileName>"), so its other sections survive.
    static IniFile LoadForUpdate(const std::string& fileName);
    // Parses INI text (same rules as Load).
    static IniFile FromText(std::string_view text);

    // The raw value of the first matching key, or nothing.
    std::optional<std::string> readValue(std::string_view section, std::string_view key) const;
    // Text value (at most 2047 characters) or the default when missing.
    std::string readString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    // Integer with the "0x" rule; missing or not an integer -> default.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    // Integer read, non-zero means true; missing or not an integer -> default.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Replaces the value of the first matching key in place, or appends the
    // key to the end of its section, or appends the section to the file.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value); // "1"/"0"

    // The file's text as it would be saved.
    std::string text() const;
    // Atomic save: temporary file in the same folder, then rename over the
    // target. Raises Error("Unable to write to <fileName>") on any failure.
    void save(const std::string& fileName) const;

private:
    // The parsed file, or nothing (errno set) when it cannot be opened or read.
    static std::optional<IniFile> Read(const std::string& fileName);

    std::vector<std::string> m_lines;
    std::string m_lineBreak = "\n";
};

// Parses an integer by the rules of readInteger; nothing when it is none.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

} // namespace belvane
