#pragma once

#include <belvane/process.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace belvane {

// When a sweep tool fails, the error box keeps the tool's own line and adds
// one sentence that says what to do about it. The sentences live in one
// table per tool below, so another tool adds its rows beside rtl_power's.

// When an advice row applies.
enum class AdviceWhen {
    Always,
    // belvane runs from a build folder that holds the virtual receiver the
    // demo uses (see DemoAvailable), so the demo can stand in for a receiver.
    DemoAvailable,
};

// One known failure of a sweep tool: a text that a line of its error output
// contains, and the sentence with the fix. A line that contains the text
// means the run failed even when the tool exits with status 0, as rtl_power
// does when its receiver is pulled out or falls behind (it then writes stale
// or -inf levels), or when the DVB-T driver could not be detached.
struct AdviceRow {
    std::string_view tool;   // file name of the tool, "rtl_power"
    std::string_view text;   // what the line contains, as librtlsdr or the tool prints it
    std::string_view advice; // one sentence
    AdviceWhen when = AdviceWhen::Always;
};

namespace advice {

// The DVB-T driver claims RTL2832U receivers for television; the two
// commands unload it now and keep it from loading again.
inline constexpr std::string_view kBusy =
    "The receiver is in use by another program, or the kernel's DVB-T driver holds it: close the "
    "other program, or unload the driver with \"sudo modprobe -r dvb_usb_rtl28xxu\" and keep it "
    "unloaded with \"echo blacklist dvb_usb_rtl28xxu | sudo tee "
    "/etc/modprobe.d/no-dvb-rtl28xxu.conf\".";
inline constexpr std::string_view kDriver =
    "The kernel's DVB-T driver holds the receiver and could not be detached from it: unload the "
    "driver with \"sudo modprobe -r dvb_usb_rtl28xxu\" and keep it unloaded with \"echo "
    "blacklist dvb_usb_rtl28xxu | sudo tee /etc/modprobe.d/no-dvb-rtl28xxu.conf\".";
inline constexpr std::string_view kAccess =
    "You may not open the receiver's USB device: install the udev rules that come with Debian's "
    "rtl-sdr package (\"sudo apt install rtl-sdr\"; they give the group plugdev access, so also "
    "\"sudo adduser $USER plugdev\" and log in again), then unplug the receiver and plug it in "
    "again.";
inline constexpr std::string_view kNoReceiver =
    "No RTL2832U receiver is plugged in: plug one in and start the scan again.";
inline constexpr std::string_view kNoReceiverDemo =
    "No RTL2832U receiver is plugged in: plug one in and start the scan again, or try belvane on "
    "a virtual receiver with \"BELVANE_DEMO=1 tools/bootstrap run\" in its source folder.";
inline constexpr std::string_view kNoSuchIndex =
    "No receiver that is plugged in has the number set in the options (\"Dongle Nr#\"): "
    "receivers are counted from 0, so with one receiver choose 0.";
inline constexpr std::string_view kUsbDropped =
    "The USB connection to the receiver dropped or could not keep up: plug the receiver in "
    "again, straight into the computer rather than through a hub or an extension cable, and "
    "start the scan again.";

// libhackrf opens boards by USB id, so a board the user may not open looks
// like no board at all; Debian's udev rules give the group plugdev access.
inline constexpr std::string_view kHackrfNotFound =
    "No HackRF could be opened: check that it is plugged in and that the serial number in the "
    "options is its own (or empty); if it is, your user may not open it: add yourself to the "
    "plugdev group (\"sudo adduser $USER plugdev\"), log in again and plug the HackRF in "
    "again.";
inline constexpr std::string_view kHackrfBusy =
    "The HackRF is in use by another program (another hackrf_sweep, hackrf_transfer or an SDR "
    "program): close that program and start the scan again.";
inline constexpr std::string_view kHackrfGone =
    "The HackRF went away while it was being opened: check its USB cable, plug it in again and "
    "start the scan again.";
inline constexpr std::string_view kHackrfFirmware =
    "The HackRF's firmware is too old to sweep: update it with hackrf_spiflash and the firmware "
    "of Debian's hackrf-firmware package (see \"man hackrf_spiflash\").";
inline constexpr std::string_view kHackrfStopped =
    "The HackRF stopped delivering samples in the middle of the sweep: it was unplugged or its "
    "USB connection dropped; plug it in again, straight into the computer rather than through a "
    "hub, and start the scan again.";
inline constexpr std::string_view kHackrfHung =
    "The HackRF stopped delivering samples and no longer answers: unplug it, plug it in again "
    "and start the scan again.";

} // namespace advice

// The known failures in order: where lines of several rows occur in one run
// (a busy receiver also prints "Failed to open rtlsdr device #0."), the
// first row wins, so the cause comes before its consequences.
inline constexpr AdviceRow kAdviceRows[] = {
    {"rtl_power", "Detaching kernel driver failed!", advice::kDriver},
    {"rtl_power", "usb_claim_interface error -6", advice::kBusy},
    {"rtl_power", "usb_open error -3", advice::kAccess},
    {"rtl_power", "Please fix the device permissions", advice::kAccess},
    {"rtl_power", "No supported devices found.", advice::kNoReceiverDemo,
     AdviceWhen::DemoAvailable},
    {"rtl_power", "No supported devices found.", advice::kNoReceiver},
    {"rtl_power", "No matching devices found.", advice::kNoSuchIndex},
    {"rtl_power", "Failed to open rtlsdr device", advice::kNoSuchIndex},
    {"rtl_power", "Error: bad retune.", advice::kUsbDropped},
    {"rtl_power", "Error: dropped samples.", advice::kUsbDropped},
    // What hackrf_sweep prints (libhackrf's error names in parentheses). An
    // unplugged HackRF ends it with status 0 and a partial scan.csv.
    {"hackrf_sweep", "HackRF not found (-5)", advice::kHackrfNotFound},
    {"hackrf_sweep", "Resource busy", advice::kHackrfBusy},
    {"hackrf_sweep", "it may have been disconnected", advice::kHackrfGone},
    {"hackrf_sweep", "feature not supported by installed firmware", advice::kHackrfFirmware},
    {"hackrf_sweep", "hackrf_is_streaming() result: streaming stopped", advice::kHackrfStopped},
    {"hackrf_sweep", "Couldn't transfer any data", advice::kHackrfHung},
};

// The Debian package that installs a sweep tool.
struct ToolPackage {
    std::string_view tool;
    std::string_view package;
};

inline constexpr ToolPackage kToolPackages[] = {
    {"rtl_power", "rtl-sdr"},
    {"hackrf_sweep", "hackrf"},
};

// "<tool> is not installed: install Debian's <package> package (\"sudo apt
// install <package>\")." for a tool of kToolPackages, else "<tool> is not
// installed."
std::string MissingToolAdvice(std::string_view tool);

// What the advice may suggest beyond the fix.
struct AdviceContext {
    bool demoAvailable = false; // see AdviceWhen::DemoAvailable
};

// A row that matched, with the line it matched.
struct FoundAdvice {
    std::string_view line;   // the tool's line, as it printed it
    std::string_view advice; // the row's sentence
};

// The first row of `tool` (in table order) that applies in `context` and
// whose text one of `lines` contains; the line is the first that does.
std::optional<FoundAdvice> FindAdvice(std::string_view tool, std::span<const std::string> lines,
                                      const AdviceContext& context,
                                      std::span<const AdviceRow> rows = kAdviceRows);

// The error text of a finished run of `tool` started as `program`, or nothing
// when it succeeded. It failed when result.failed() or when one of its lines
// matches a row. The text is ExitFailureMessage with the matched line (or,
// without a match, result.lastLine), or for a run that exited with status 0
// "\"<program>\" failed: <line>"; a line break and the row's advice follow
// when a row matched.
std::optional<std::string> ToolFailureMessage(std::string_view tool, const std::string& program,
                                              const RunResult& result, const AdviceContext& context,
                                              std::span<const AdviceRow> rows = kAdviceRows);

// Folder of the virtual receiver's library relative to a build folder's
// scanner/ui/ (where the build puts belvane); tools/start-belvane runs the
// demo with it.
inline constexpr std::string_view kDemoReceiverFromProgramFolder =
    "../../tools/virtual-receiver/lib/librtlsdr.so.0";

// True when toolFolder (ending with '/') is a build folder's scanner/ui/
// whose virtual receiver is built: the demo is then one command away.
bool DemoAvailable(const std::string& toolFolder);

} // namespace belvane
