// A recording from fuzzer-chosen bytes: RecordingWriter appends them as
// sweeps, RecordingReader finds the sweeps of the same bytes as a file and
// replays each through the scan reader and the completeness check, with the
// properties the header promises checked on every sweep.
//
// Input bytes:
//   1     the writer's pieces: (byte & 3) + 1 parts of equal length; bit 2:
//         the odd parts go through appendSweepFile rather than appendSweep
//   rest  the bytes of the recording
#include "fuzz_support.h"

#include <algorithm>
#include <belvane/error.h>
#include <belvane/recording.h>
#include <belvane/scan_file.h>
#include <belvane/sweep_check.h>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using belvane::fuzz::FuzzFolder;
using belvane::fuzz::Items;
using belvane::fuzz::StartsWith;

// The writer keeps every byte it is given, adds a line break only where a
// sweep's last line has none, counts only sweeps that hold a byte, and the
// file ends on a whole sweep.
void Write(std::string_view bytes, unsigned control) {
    const std::size_t parts = (control & 3) + 1;
    const bool viaFiles = (control & 4) != 0;
    const std::string path = FuzzFolder() + "written.csv";
    std::string expected;
    std::uint64_t sweeps = 0;
    {
        belvane::RecordingWriter writer(path);
        for (std::size_t i = 0; i < parts; ++i) {
            const std::size_t begin = bytes.size() * i / parts;
            const std::size_t end = bytes.size() * (i + 1) / parts;
            const std::string_view part = bytes.substr(begin, end - begin);
            if (viaFiles && i % 2 == 1) {
                const std::string scanFile = FuzzFolder() + "scan.csv";
                belvane::fuzz::WriteBytes(scanFile, part);
                writer.appendSweepFile(scanFile);
            } else {
                writer.appendSweep(part);
            }
            if (!part.empty()) {
                expected.append(part);
                if (part.back() != '\n') {
                    expected += '\n';
                }
                ++sweeps;
            }
            FUZZ_CHECK(writer.sweeps() == sweeps);
            FUZZ_CHECK(writer.bytes() == expected.size());
        }
    }
    FUZZ_CHECK(belvane::fuzz::ReadBytes(path) == expected);
}

// The index: sweeps in file order, apart, inside the file, each a run of
// whole lines (only a last one may be cut, and says so); only the last
// sweep may carry a fault, since a fault ends the index.
void CheckIndex(const belvane::RecordingReader& reader, std::string_view file) {
    const std::size_t count = reader.sweepCount();
    FUZZ_CHECK(count > 0);
    std::uint64_t end = 0;
    std::size_t nextLine = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const belvane::RecordedSweep& sweep = reader.sweep(i);
        FUZZ_CHECK(sweep.offset >= end && sweep.bytes > 0 &&
                   sweep.offset + sweep.bytes <= file.size());
        FUZZ_CHECK(sweep.firstLine >= nextLine && sweep.lines > 0);
        FUZZ_CHECK(sweep.fault.empty() || i + 1 == count);
        FUZZ_CHECK(!sweep.seconds || std::isfinite(*sweep.seconds));
        const std::string_view text = file.substr(sweep.offset, sweep.bytes);
        const bool cut = text.back() != '\n';
        FUZZ_CHECK(!cut || (i + 1 == count && sweep.offset + sweep.bytes == file.size() &&
                            StartsWith(sweep.fault, "the file ends inside line ")));
        const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        FUZZ_CHECK(breaks + (cut ? 1 : 0) == sweep.lines);
        // What lies between two sweeps is blank lines only.
        for (std::uint64_t at = end; at < sweep.offset; ++at) {
            FUZZ_CHECK(static_cast<unsigned char>(file[at]) <= 32);
        }
        end = sweep.offset + sweep.bytes;
        nextLine = sweep.firstLine + sweep.lines;
    }
}

// A replayed sweep is either whole, with the items the scan reader gives its
// bytes and hops that pass the completeness check for the range they cover,
// or refused with a message that names the file and the sweep, the list
// left empty.
void Replay(belvane::RecordingReader& reader, const std::string& path, std::string_view file) {
    belvane::LevelTexts list;
    const std::size_t count = reader.sweepCount();
    for (std::size_t i = 0; i < count; ++i) {
        const belvane::RecordedSweep& sweep = reader.sweep(i);
        int highIndex = -1;
        try {
            highIndex = reader.readSweep(i, list);
        } catch (const belvane::Error& error) {
            const std::string prefix = "Cannot replay \"" + path + "\", sweep " +
                                       std::to_string(i + 1) + " of " + std::to_string(count) +
                                       ": ";
            FUZZ_CHECK(StartsWith(error.what(), prefix));
            FUZZ_CHECK(list.count() == 0);
            continue;
        }
        FUZZ_CHECK(sweep.fault.empty());
        FUZZ_CHECK(highIndex == static_cast<int>(list.count()) - 1);
        belvane::LevelTexts plain;
        FUZZ_CHECK(plain.assignFromScanText(file.substr(sweep.offset, sweep.bytes)) == highIndex);
        FUZZ_CHECK(Items(plain) == Items(list));
        const belvane::SweepRequest range = belvane::RecordingReader::CoveredRange(sweep);
        FUZZ_CHECK(!belvane::FindSweepFault(range, plain.rows()).has_value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const unsigned control = bytes.empty() ? 0 : static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(bytes.empty() ? 0 : 1);

    Write(bytes, control);

    const std::string path = FuzzFolder() + "recording.csv";
    belvane::fuzz::WriteBytes(path, bytes);
    try {
        belvane::RecordingReader reader(path);
        CheckIndex(reader, bytes);
        Replay(reader, path, bytes);
    } catch (const belvane::Error& error) {
        // Only a file of blank lines holds no sweep at all.
        FUZZ_CHECK(std::string_view(error.what()) == "\"" + path + "\" holds no rtl_power sweeps");
        FUZZ_CHECK(std::all_of(bytes.begin(), bytes.end(),
                               [](char c) { return static_cast<unsigned char>(c) <= 32; }));
    }
    return 0;
}
