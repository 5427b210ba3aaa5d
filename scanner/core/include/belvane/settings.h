#pragma once

#include <array>
#include <belvane/color.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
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

// All persisted values of the main window. Member names are those of the
// controls; a default-constructed ScanSettings holds every row's default of
// kSettingRows, which is what a first start without a settings file shows.
struct ScanSettings {
    ScanSettings();

    std::int64_t FromMHZ{}; // Hz (64 bits: a HackRF tunes up to 7.25 GHz)
    std::int64_t TillMHZ{}; // Hz
    bool TunerAGC{};        // check box "AGC"
    bool DrawMaxPower{};    // check box "Maximums"
    bool AutoAxis{};        // check box "Auto dB"
    bool LeftAxis{};        // menu items from here to Enablepeakhold
    bool BottomAxis{};
    bool LimitWaterFall{};
    bool DrawTimeMarker{};
    bool MarkPeaks{};
    bool DirectSampling{};
    bool Enablepeakhold{};
    std::string StepSize;        // text of the StepSize list
    std::int32_t Gain{};         // index into kGainEntries (may be outside)
    std::int32_t PPM{};          // the field clamps to -500..500
    std::int32_t ChooseDongle{}; // the field clamps to 0..100
    std::int32_t SplitterY{};    // height of Chart1 in pixels
    std::int32_t LevelColor{};   // colours: red in the lowest byte
    std::int32_t MaxColor{};
    std::int32_t WFColor{};
    // The crop items Crop0 .. Crop100: a radio group, at most one is set.
    std::array<bool, kCropCount> Crop{};
    std::int32_t MaxDb{}; // upper end of the fixed level axis, dB
    std::int32_t MinDb{}; // lower end of the fixed level axis, dB
    // The receiver family: kReceiverRtlSdr or kReceiverHackRF (any other
    // value counts as kReceiverRtlSdr); in the window the radio item
    // ReceiverHackRF, checked for kReceiverHackRF.
    std::int32_t Receiver{};
    std::int32_t HackRFLna{}; // HackRF LNA gain, dB
    std::int32_t HackRFVga{}; // HackRF VGA gain, dB
    bool HackRFAmp{};         // HackRF RF amplifier on
    // HackRF serial number, or its last digits; empty for the first board.
    std::string HackRFSerial;
    std::int32_t HackRFSweeps{}; // passes of hackrf_sweep averaged into one sweep

    bool operator==(const ScanSettings&) const = default;
};

// Values of ScanSettings::Receiver: which tool runs a sweep.
inline constexpr std::int32_t kReceiverRtlSdr = 0; // an RTL2832U receiver through rtl_power
inline constexpr std::int32_t kReceiverHackRF = 1; // a HackRF through hackrf_sweep

// True when the settings choose the HackRF.
inline bool UsesHackRF(const ScanSettings& settings) {
    return settings.Receiver == kReceiverHackRF;
}

// Where a setting lives in ScanSettings. A flag of a group is one element of
// a radio group: setting it clears the other flags of the group.
using IntegerMember = std::int32_t ScanSettings::*;
using FrequencyMember = std::int64_t ScanSettings::*;
using FlagMember = bool ScanSettings::*;
using TextMember = std::string ScanSettings::*;
struct GroupFlag {
    std::array<bool, kCropCount> ScanSettings::*group;
    std::size_t index;
};
using SettingMember =
    std::variant<IntegerMember, FlagMember, TextMember, GroupFlag, FrequencyMember>;

// A setting's value as read from a file or a control: integers (colours
// too), Booleans and texts.
using SettingValue = std::variant<std::int32_t, bool, std::string, std::int64_t>;

// Whether a setting is written back; read-only ones are set only by editing a
// file by hand.
enum class SettingUse { ReadWrite, ReadOnly };

// Section of the scan settings.
inline constexpr std::string_view kSettingsSection = "App";
// Section of the receiver family and the settings of the HackRF, apart from
// "App" so that the keys there keep their order and older files load as
// they did.
inline constexpr std::string_view kReceiverSection = "Receiver";

// One setting: its place in the file, its member, its default, and the
// object name of the control it belongs to in the main window (empty for a
// value the window keeps without a control: colours and the dB range).
struct SettingRow {
    std::string_view section;
    std::string_view key;
    std::string_view control;
    SettingMember member;
    std::variant<std::int32_t, bool, std::string_view, std::int64_t> defaultValue;
    SettingUse use = SettingUse::ReadWrite;
};

// Every setting, in the order in which a section's keys are read, written
// and applied to the window. Rows of a new section go at the end, so the
// keys of section "App" keep their order in files.
inline constexpr SettingRow kSettingRows[] = {
    {kSettingsSection, "FromMHZ", "FromMHZ", &ScanSettings::FromMHZ, std::int64_t{64000000}},
    {kSettingsSection, "TillMHZ", "TillMHZ", &ScanSettings::TillMHZ, std::int64_t{108000000}},
    {kSettingsSection, "TunerAGC", "TunerAGC", &ScanSettings::TunerAGC, false},
    {kSettingsSection, "DrawMax", "DrawMaxPower", &ScanSettings::DrawMaxPower, false},
    {kSettingsSection, "AutoAxis", "AutoAxis", &ScanSettings::AutoAxis, false},
    {kSettingsSection, "LeftAxis", "LeftAxis", &ScanSettings::LeftAxis, true},
    {kSettingsSection, "BottomAxis", "BottomAxis", &ScanSettings::BottomAxis, true},
    {kSettingsSection, "LimitWF", "LimitWaterFall", &ScanSettings::LimitWaterFall, false},
    {kSettingsSection, "DrawTime", "DrawTimeMarker", &ScanSettings::DrawTimeMarker, false},
    {kSettingsSection, "MarkPeaks", "MarkPeaks", &ScanSettings::MarkPeaks, false},
    {kSettingsSection, "DSampling", "DirectSampling", &ScanSettings::DirectSampling, false},
    {kSettingsSection, "EPeakHold", "Enablepeakhold", &ScanSettings::Enablepeakhold, false},
    {kSettingsSection, "StepSizeT", "StepSize", &ScanSettings::StepSize, "100k"},
    {kSettingsSection, "Gain", "Gain", &ScanSettings::Gain, 0},
    {kSettingsSection, "PPM", "PPM", &ScanSettings::PPM, 0},
    {kSettingsSection, "Dongle", "ChooseDongle", &ScanSettings::ChooseDongle, 0},
    {kSettingsSection, "SplitterY", "Chart1", &ScanSettings::SplitterY, 250},
    {kSettingsSection, "LevelColor", "", &ScanSettings::LevelColor, kColorBlue},
    {kSettingsSection, "MaxColor", "", &ScanSettings::MaxColor, kColorRed},
    {kSettingsSection, "WFColor", "", &ScanSettings::WFColor, kColorRed},
    {kSettingsSection, "Crop0", "Crop0", GroupFlag{&ScanSettings::Crop, 0}, false},
    {kSettingsSection, "Crop10", "Crop10", GroupFlag{&ScanSettings::Crop, 1}, false},
    {kSettingsSection, "Crop20", "Crop20", GroupFlag{&ScanSettings::Crop, 2}, false},
    {kSettingsSection, "Crop30", "Crop30", GroupFlag{&ScanSettings::Crop, 3}, false},
    {kSettingsSection, "Crop40", "Crop40", GroupFlag{&ScanSettings::Crop, 4}, false},
    {kSettingsSection, "Crop50", "Crop50", GroupFlag{&ScanSettings::Crop, 5}, false},
    {kSettingsSection, "Crop60", "Crop60", GroupFlag{&ScanSettings::Crop, 6}, false},
    {kSettingsSection, "Crop70", "Crop70", GroupFlag{&ScanSettings::Crop, 7}, false},
    {kSettingsSection, "Crop80", "Crop80", GroupFlag{&ScanSettings::Crop, 8}, false},
    {kSettingsSection, "Crop90", "Crop90", GroupFlag{&ScanSettings::Crop, 9}, false},
    {kSettingsSection, "Crop100", "Crop100", GroupFlag{&ScanSettings::Crop, 10}, false},
    {kSettingsSection, "MaxDb", "", &ScanSettings::MaxDb, 0, SettingUse::ReadOnly},
    {kSettingsSection, "MinDb", "", &ScanSettings::MinDb, -120, SettingUse::ReadOnly},
    // hackrf_sweep's own defaults for the gains.
    {kReceiverSection, "Receiver", "ReceiverHackRF", &ScanSettings::Receiver, kReceiverRtlSdr},
    {kReceiverSection, "HackRFLna", "HackRFLna", &ScanSettings::HackRFLna, 16},
    {kReceiverSection, "HackRFVga", "HackRFVga", &ScanSettings::HackRFVga, 20},
    {kReceiverSection, "HackRFAmp", "HackRFAmp", &ScanSettings::HackRFAmp, false},
    {kReceiverSection, "HackRFSerial", "HackRFSerial", &ScanSettings::HackRFSerial, ""},
    // About as long as rtl_power's one second for a range of 100 MHz, and
    // enough that the noise floor of single FFTs passes for no peak.
    {kReceiverSection, "HackRFSweeps", "HackRFSweeps", &ScanSettings::HackRFSweeps, 32},
};

// The value of a row's member; a group flag reads as its own element.
SettingValue GetSetting(const ScanSettings& settings, const SettingRow& row);
// Stores a value of the row's type in its member (a group flag set to true
// clears the rest of its group); a value of another type is a programming
// error and raises Error.
void SetSetting(ScanSettings& settings, const SettingRow& row, const SettingValue& value);

// Largest settings file or preset that is read: one holds about 600 bytes,
// so anything of this size is no settings file (a preset pointing at a
// disk image or /dev/zero must not take the program's memory).
inline constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

// Reads every row of kSettingRows. A missing or unreadable file is no
// error: every key takes its default. A file that is no regular file (a
// folder, FIFO or device, also behind a link) or is larger than
// kMaxSettingsBytes raises Error("Cannot load settings from \"<fileName>\".
// Not a regular file") or ("... Larger than 1 MB") before it is read. A value of the wrong form
// (integer, Boolean, colour that is no integer) takes the key's default; integers (of 32 bits,
// frequencies of 64) may be decimal with an optional sign, or hexadecimal after "0x"/"0X" (more
// than two characters) or "$"; Booleans are integers, non-zero meaning true; texts are cut to 2047
// characters. When several crop keys are true only the last one read (the highest percentage) stays
// set, as the radio group does. Values are returned unclamped; the windows clamp PPM and
// ChooseDongle as their spin boxes do. The caller sets ResetMaxPending afterwards.
ScanSettings LoadSettings(const std::string& fileName);

// Writes every read-write row of kSettingRows into its section, in order;
// other sections, keys and lines of an existing file stay unchanged. The
// file is replaced atomically (temporary file beside it, then a rename), so a
// failure leaves the old file whole; it raises
// Error("Unable to write to <fileName>").
void SaveSettings(const std::string& fileName, const ScanSettings& settings);

// The INI reader/writer behind LoadSettings/SaveSettings. Section and key
// names match without regard to case; blanks around keys and values are
// ignored on reading; a value is the text after the first '='.
class IniFile {
public:
    IniFile() = default;

    // Reads the file; a missing or unreadable file gives an empty IniFile,
    // one that is no regular file or too large raises as LoadSettings.
    static IniFile load(const std::string& fileName);
    // Reads a file that is about to be rewritten: a missing file gives an
    // empty IniFile, one that exists but cannot be read (or is no regular
    // file, or too large) raises Error("Unable to write to <fileName>"), so
    // its other sections survive.
    static IniFile loadForUpdate(const std::string& fileName);
    // Parses INI text (same rules as load).
    static IniFile fromText(std::string_view text);

    // The raw value of the first matching key, or nothing.
    std::optional<std::string> readValue(std::string_view section, std::string_view key) const;
    // Text value (at most 2047 characters) or the default when missing.
    std::string readString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    // Integer with the "0x" rule; missing or not an integer -> default.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    // The same within 64 bits (frequencies in Hz).
    std::int64_t readInteger64(std::string_view section, std::string_view key,
                               std::int64_t defaultValue) const;
    // Integer read, non-zero means true; missing or not an integer -> default.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Replaces the value of the first matching key in place, or appends the
    // key to the end of its section, or appends the section to the file.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int64_t value);
    void writeBool(std::string_view section, std::string_view key, bool value); // "1"/"0"

    // The file's text as it would be saved.
    std::string text() const;
    // Atomic save (WriteFileAtomically): the old file stays whole on any
    // failure, which raises Error("Unable to write to <fileName>").
    void save(const std::string& fileName) const;

private:
    std::vector<std::string> m_lines;
    std::string m_lineBreak = "\n";
};

// Parses an integer by the rules of readInteger; nothing when it is none.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);
// The same within 64 bits, for readInteger64.
std::optional<std::int64_t> ParseIniInteger64(std::string_view text);

} // namespace belvane
