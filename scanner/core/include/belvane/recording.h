#pragma once

#include <belvane/scan_file.h>
#include <belvane/sweep_check.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belvane {

// A recording is rtl_power's own CSV: the lines of each sweep's scan.csv as
// read, one sweep after the other, so whatever reads rtl_power output reads
// it, and a file that rtl_power wrote by itself over several sweeps
// (`rtl_power -f ... -i ... file.csv`) is a recording too.

// Appends sweeps to a recording through a buffer that is written out when
// full and at the end of every sweep, so a crash loses at most the sweep in
// progress and a long session costs no more memory than the buffer.
class RecordingWriter {
public:
    // Bytes gathered before they are written out.
    static constexpr std::size_t kBufferBytes = 1 << 20;

    // Creates the file, or empties an existing one (the save dialog has asked
    // before replacing it). A folder, FIFO or device is refused without
    // blocking. Raises Error("Cannot create file \"<path>\". <reason>").
    explicit RecordingWriter(std::string path);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Appends one sweep: the bytes of its scan file, with a line break added
    // when the last line has none, then writes everything out. An empty text
    // adds nothing and counts no sweep. On a failed write (a full disk) the
    // file is cut back to the sweeps before this one, so it ends on a whole
    // sweep, the writer is closed and Error("Cannot write file \"<path>\".
    // <reason>") raised; every later call raises the same.
    void appendSweep(std::string_view scanText);
    // The same, streaming the scan file at `scanFile` in pieces of the
    // buffer's size; raises Error("Cannot open file \"<scanFile>\". <reason>")
    // when it cannot be read (the recording is then closed as well), and
    // Error("Cannot write file \"<path>\". It is the scan file that rtl_power
    // writes every sweep") when the recording is that very file (it is then
    // closed and left as rtl_power wrote it).
    void appendSweepFile(const std::string& scanFile);

    const std::string& path() const { return m_path; }
    // Sweeps written so far.
    std::uint64_t sweeps() const { return m_sweeps; }
    // Bytes of whole sweeps in the file.
    std::uint64_t bytes() const { return m_committed; }

private:
    void put(std::string_view bytes);
    void writeOut();
    void endSweep();
    [[noreturn]] void fail(const std::string& message);

    std::string m_path;
    int m_fd = -1;
    std::string m_buffer;
    std::uint64_t m_committed = 0; // file size after the last whole sweep
    std::uint64_t m_written = 0;   // bytes written to the file so far
    std::uint64_t m_sweeps = 0;
    char m_last = '\n';  // last byte put in the sweep in progress
    bool m_any = false;  // the sweep in progress has a byte
    std::string m_error; // the failure that closed the writer
};

// One sweep of a recording: the run of lines with the same date and time
// fields whose hops go up in frequency.
struct RecordedSweep {
    std::uint64_t offset = 0;  // of its first line in the file
    std::uint64_t bytes = 0;   // up to and including its last line's break
    std::size_t firstLine = 0; // 1-based line number of its first line
    std::size_t lines = 0;
    // Date and time fields as seconds (from 1970 in the recorder's local
    // time, fractions kept); nothing when they are not "YYYY-MM-DD" and
    // "HH:MM:SS[.fraction]". Only differences are used.
    std::optional<double> seconds;
    // The hops' range: the first line's lower end and the last line's upper
    // end, and the first line's bin width.
    double lowHz = 0.0;
    double highHz = 0.0;
    double binHz = 0.0;
    // Why it cannot be replayed, as found while looking for the sweeps:
    // "line <l> is no rtl_power line: \"<text>\"" (fewer than six fields, or
    // hop fields that are no numbers; it ends the recording) or "the file
    // ends inside line <l>" (the last line has no line break). Empty for none.
    std::string fault;
};

// Reads a recording sweep by sweep without loading it: opening it reads it
// once in pieces to find where each sweep starts (keeping a few numbers per
// sweep), and each sweep is then read on its own into the scan file reader,
// so memory holds one sweep whatever the length of the recording. The file
// is opened anew for each sweep (a replay may pause for any time).
// A new sweep starts where the date or time field changes or a line's lower
// hop end is not above the line before; blank lines belong to no sweep and
// end the one before them. The index stops at the first line that is no
// rtl_power line: the sweeps before it play, the sweep holding it raises, as
// does a last sweep whose last line the file cuts short.
class RecordingReader {
public:
    // Raises Error("Cannot open file \"<path>\". <reason>") when the file
    // cannot be read (a folder, FIFO or device is refused without blocking)
    // and Error("\"<path>\" holds no rtl_power sweeps") for an empty file or
    // one of blank lines only.
    // `pieceBytes` is the size of the pieces in which the file is searched
    // (tests make it small to put piece ends anywhere).
    explicit RecordingReader(std::string path, std::size_t pieceBytes = kPieceBytes);

    static constexpr std::size_t kPieceBytes = 1 << 20;

    const std::string& path() const { return m_path; }
    std::size_t sweepCount() const { return m_sweeps.size(); }
    const RecordedSweep& sweep(std::size_t index) const { return m_sweeps.at(index); }

    // What a replayed sweep is held to by the completeness check: the range
    // its own hops cover (a recording does not say what was asked for), in
    // steps of its bin width. So the check finds gaps, overlaps and hops
    // going down between the lines, lines with the wrong number of levels
    // and a last line cut short, not a sweep that was cut at a line break.
    static SweepRequest CoveredRange(const RecordedSweep& sweep);

    // Reads sweep `index` into the list (LevelTexts::assignFromScanText with
    // CoveredRange) and checks it whole; returns HighIndex. Every failure
    // raises Error("Cannot replay \"<path>\", sweep <i> of <n>: <what>"),
    // <what> being the sweep's fault (see RecordedSweep), the scan
    // reader's message, or the completeness check's "rtl_power wrote an
    // incomplete sweep: ..." with line numbers counted in the recording, or
    // "its hops reach <f> Hz, beyond the 2147483647 Hz of belvane's frequency
    // fields" (the windows hold frequencies as 32-bit numbers); the list is
    // then empty.
    int readSweep(std::size_t index, LevelTexts& list);

    // Raises Error("Cannot replay \"<path>\", sweep <i> of <n>: <what>"), for
    // failures of a sweep's later steps (a level that is no number).
    [[noreturn]] void raise(std::size_t index, const std::string& what) const;

    // Bytes held for the sweep in progress (for the benchmark's memory check).
    std::size_t storageBytes() const { return m_bytes.capacity(); }

private:
    std::string m_path;
    std::vector<RecordedSweep> m_sweeps;
    std::string m_bytes; // the sweep being read, reused from sweep to sweep
    std::vector<SweepRow> m_rows;
};

// Date "YYYY-MM-DD" and time "HH:MM:SS" (optionally with a fraction, as
// hackrf_sweep writes it) as seconds from 1970-01-01 00:00:00 of the same
// clock; nothing for any other form. Blanks around the fields are ignored.
std::optional<double> RecordedSeconds(std::string_view date, std::string_view time);

} // namespace belvane
