#include <algorithm>
#include <belvane/error.h>
#include <belvane/files.h>
#include <belvane/recording.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace belvane {
namespace {

// Bytes of a line kept to read its leading fields: rtl_power's six take
// about 70 ("2026-12-14, 14:00:01, 1699500000, 1700000000, 976.56, 4096, ").
constexpr std::size_t kHeadBytes = 256;
// Items of the scan reader are 32-bit offsets into one buffer.
constexpr std::uint64_t kMaxSweepBytes = std::numeric_limits<std::uint32_t>::max() - 64;

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) {
        text.remove_suffix(1);
    }
    return text;
}

// Digits only, as a number; false for anything else.
bool Digits(std::string_view text, int& value) {
    if (text.empty()) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

// Owns the descriptor of a file being read.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Finds the sweeps of a recording from its bytes, piece by piece; keeps the
// first kHeadBytes of the line in progress and nothing else of the text.
class SweepIndexer {
public:
    explicit SweepIndexer(std::vector<RecordedSweep>& sweeps) : m_sweeps(sweeps) {}

    // The next piece of the file, starting at `offset`; false once a line
    // that is no rtl_power line has ended the index.
    bool feed(const char* bytes, std::size_t size, std::uint64_t offset) {
        std::size_t position = 0;
        while (position < size) {
            const auto* lf =
                static_cast<const char*>(std::memchr(bytes + position, '\n', size - position));
            const std::size_t stop = lf != nullptr ? static_cast<std::size_t>(lf - bytes) : size;
            keepHead(bytes + position, stop - position);
            if (lf == nullptr) {
                break;
            }
            if (!endLine(offset + stop + 1)) {
                return false;
            }
            position = stop + 1;
        }
        return true;
    }

    // The end of the file: a last line without a line break still counts.
    void finish(std::uint64_t fileSize) {
        if (m_lineStart < fileSize) {
            m_lastLineCut = true;
            endLine(fileSize);
        }
    }

private:
    void keepHead(const char* bytes, std::size_t size) {
        m_lineBytes += size;
        if (m_head.size() < kHeadBytes) {
            m_head.append(bytes, std::min(size, kHeadBytes - m_head.size()));
        }
    }

    bool endLine(std::uint64_t end) {
        ++m_lineNumber;
        const bool whole = m_lineBytes == m_head.size();
        const bool keepGoing = classify(end, whole);
        m_lineStart = end;
        m_lineBytes = 0;
        m_head.clear();
        return keepGoing;
    }

    bool classify(std::uint64_t end, bool whole) {
        if (whole && IsBlank(m_head)) {
            m_open = false;
            return true;
        }
        // Fields up to the sixth: date, time, low, high, bin width, samples.
        std::string_view fields[6];
        std::size_t count = 0;
        std::string_view rest = m_head;
        while (count < 5) {
            const std::size_t comma = rest.find(',');
            if (comma == std::string_view::npos) {
                break;
            }
            fields[count++] = rest.substr(0, comma);
            rest.remove_prefix(comma + 1);
        }
        double low = 0.0;
        double high = 0.0;
        double bin = 0.0;
        const auto number = [](std::string_view field, double& value) {
            return ParseHopField(field.data(), field.data() + field.size(), value);
        };
        const bool isRtlPowerLine = count == 5 && number(fields[2], low) &&
                                    number(fields[3], high) && number(fields[4], bin);
        const std::string_view date = count >= 1 ? Trim(fields[0]) : std::string_view();
        const std::string_view time = count >= 2 ? Trim(fields[1]) : std::string_view();
        const bool sameStamp = m_open && count >= 2 && date == m_date && time == m_time;
        if (!sameStamp || (isRtlPowerLine && low <= m_lastLow)) {
            RecordedSweep sweep;
            sweep.offset = m_lineStart;
            sweep.firstLine = m_lineNumber;
            sweep.seconds = RecordedSeconds(date, time);
            sweep.lowHz = low;
            sweep.binHz = bin;
            m_sweeps.push_back(sweep);
            m_date.assign(date);
            m_time.assign(time);
            m_open = true;
        }
        RecordedSweep& sweep = m_sweeps.back();
        sweep.bytes = end - sweep.offset;
        ++sweep.lines;
        if (m_lastLineCut) {
            // Cut anywhere, perhaps inside its leading fields: the same
            // message wherever the cut fell.
            sweep.fault = "the file ends inside line " + std::to_string(m_lineNumber);
            return false;
        }
        if (!isRtlPowerLine) {
            // A file of another kind can hold any byte: control characters
            // (a NUL would end the message) show as '?'.
            std::string text(Trim(m_head));
            std::replace_if(
                text.begin(), text.end(),
                [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }, '?');
            sweep.fault = "line " + std::to_string(m_lineNumber) + " is no rtl_power line: \"" +
                          Excerpt(text) + "\"";
            return false;
        }
        sweep.highHz = high;
        m_lastLow = low;
        return true;
    }

    std::vector<RecordedSweep>& m_sweeps;
    std::uint64_t m_lineStart = 0;
    std::uint64_t m_lineBytes = 0;
    std::size_t m_lineNumber = 0;
    std::string m_head;
    // The sweep in progress: its date and time fields and the last line's
    // lower hop end.
    bool m_open = false;
    std::string m_date;
    std::string m_time;
    double m_lastLow = 0.0;
    bool m_lastLineCut = false;
};

} // namespace

std::optional<double> RecordedSeconds(std::string_view date, std::string_view time) {
    date = Trim(date);
    time = Trim(time);
    int year = 0;
    int month = 0;
    int day = 0;
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !Digits(date.substr(0, 4), year) ||
        !Digits(date.substr(5, 2), month) || !Digits(date.substr(8, 2), day) || month < 1 ||
        month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (time.size() < 8 || time[2] != ':' || time[5] != ':' || !Digits(time.substr(0, 2), hour) ||
        !Digits(time.substr(3, 2), minute) || !Digits(time.substr(6, 2), second) || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    double fraction = 0.0;
    if (time.size() > 8) {
        const std::string_view digits = time.substr(9);
        int ignored = 0;
        if (time[8] != '.' || digits.size() > 9 || !Digits(digits, ignored)) {
            return std::nullopt;
        }
        double scale = 0.1;
        for (const char c : digits) {
            fraction += (c - '0') * scale;
            scale /= 10.0;
        }
    }
    const std::int64_t days = DaysFromCivil(year, month, day);
    return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
}

// ------------------------------------------------------------------ writer

RecordingWriter::RecordingWriter(std::string path) : m_path(std::move(path)) {
    const auto refuse = [this](const std::string& reason) {
        throw Error("Cannot create file \"" + m_path + "\". " + reason);
    };
    // Writing into a FIFO or a device would block or do harm: only a
    // regular file, new or existing, is a recording.
    struct stat info {};
    if (::stat(m_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        refuse("Not a regular file");
    }
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        refuse(SystemReason(errno));
    }
    FileCloser file{fd};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refuse("Not a regular file");
    }
    if (::ftruncate(fd, 0) != 0) {
        refuse(SystemReason(errno));
    }
    file.fd = -1;
    m_fd = fd;
    m_buffer.reserve(kBufferBytes);
}

RecordingWriter::~RecordingWriter() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void RecordingWriter::fail(const std::string& message) {
    if (m_fd >= 0) {
        // Cut back to the last whole sweep, so the file replays to its end.
        if (::ftruncate(m_fd, static_cast<off_t>(m_committed)) != 0) {
            // Nothing more can be done; the sweeps before stay readable.
        }
        ::close(m_fd);
        m_fd = -1;
    }
    m_buffer.clear();
    m_error = message;
    throw Error(message);
}

void RecordingWriter::writeOut() {
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A full disk reports ENOSPC; a write of nothing counts as one.
            fail("Cannot write file \"" + m_path + "\". " + SystemReason(n < 0 ? errno : ENOSPC));
        }
        done += static_cast<std::size_t>(n);
    }
    m_written += done;
    m_buffer.clear();
}

void RecordingWriter::put(std::string_view bytes) {
    while (!bytes.empty()) {
        if (m_buffer.size() == kBufferBytes) {
            writeOut();
        }
        const std::size_t take = std::min(bytes.size(), kBufferBytes - m_buffer.size());
        m_buffer.append(bytes.data(), take);
        bytes.remove_prefix(take);
        m_any = true;
        m_last = m_buffer.back();
    }
}

void RecordingWriter::endSweep() {
    if (!m_any) {
        return;
    }
    // The next sweep must start on a line of its own.
    if (m_last != '\n') {
        put("\n");
    }
    writeOut();
    m_committed = m_written;
    ++m_sweeps;
    m_any = false;
}

void RecordingWriter::appendSweep(std::string_view scanText) {
    if (m_fd < 0) {
        throw Error(m_error);
    }
    put(scanText);
    endSweep();
}

void RecordingWriter::appendSweepFile(const std::string& scanFile) {
    if (m_fd < 0) {
        throw Error(m_error);
    }
    FileRead read;
    FileCloser file{OpenRegularFile(scanFile, read)};
    // The scan file itself chosen as the recording: rtl_power rewrites it in
    // place, and copying it onto itself would read back what is being
    // written, without end once a sweep is larger than the buffer. Closed
    // without a cut, so rtl_power's sweep stays as it is.
    struct stat source {};
    struct stat target {};
    if (file.fd >= 0 && ::fstat(file.fd, &source) == 0 && ::fstat(m_fd, &target) == 0 &&
        source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
        ::close(m_fd);
        m_fd = -1;
        fail("Cannot write file \"" + m_path +
             "\". It is the scan file that rtl_power writes every sweep");
    }
    std::uint64_t offset = 0;
    while (file.fd >= 0) {
        if (m_buffer.size() == kBufferBytes) {
            writeOut();
        }
        // Straight into the buffer's free part: one copy per byte.
        const std::size_t used = m_buffer.size();
        m_buffer.resize(kBufferBytes);
        const std::size_t got =
            ReadFileAt(file.fd, offset, m_buffer.data() + used, kBufferBytes - used, read);
        m_buffer.resize(used + got);
        if (got > 0) {
            m_any = true;
            m_last = m_buffer.back();
        }
        if (!read.ok() || got == 0) {
            break;
        }
        offset += got;
    }
    if (!read.ok()) {
        // Nothing of this sweep may stay in the file.
        m_buffer.clear();
        m_written = m_committed;
        fail("Cannot open file \"" + scanFile + "\". " + FileReadReason(read, 0));
    }
    endSweep();
}

// ------------------------------------------------------------------ reader

RecordingReader::RecordingReader(std::string path, std::size_t pieceBytes)
    : m_path(std::move(path)) {
    FileRead read;
    const FileCloser file{OpenRegularFile(m_path, read)};
    if (file.fd < 0) {
        throw Error("Cannot open file \"" + m_path + "\". " + FileReadReason(read, 0));
    }
    SweepIndexer indexer(m_sweeps);
    std::string chunk(std::max<std::size_t>(pieceBytes, 1), '\0');
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t got = ReadFileAt(file.fd, offset, chunk.data(), chunk.size(), read);
        if (!read.ok()) {
            throw Error("Cannot open file \"" + m_path + "\". " + FileReadReason(read, 0));
        }
        if (got == 0) {
            indexer.finish(offset);
            break;
        }
        if (!indexer.feed(chunk.data(), got, offset)) {
            break;
        }
        offset += got;
    }
    if (m_sweeps.empty()) {
        throw Error("\"" + m_path + "\" holds no rtl_power sweeps");
    }
}

SweepRequest RecordingReader::CoveredRange(const RecordedSweep& sweep) {
    // A foreign file's hop fields can hold any number: beyond 64 bits
    // llround has no answer, and spans between such ends overflow. Held to
    // 10^15 Hz, far above any receiver, they stay whole numbers whose
    // differences fit, and the checks below still refuse them.
    static constexpr double kLargestHz = 1e15;
    const auto wholeHz = [](double hz) {
        return std::llround(std::clamp(hz, -kLargestHz, kLargestHz));
    };
    return SweepRequest{wholeHz(sweep.lowHz), wholeHz(sweep.highHz),
                        std::max<std::int64_t>(1, wholeHz(std::ceil(sweep.binHz)))};
}

void RecordingReader::raise(std::size_t index, const std::string& what) const {
    throw Error("Cannot replay \"" + m_path + "\", sweep " + std::to_string(index + 1) + " of " +
                std::to_string(m_sweeps.size()) + ": " + what);
}

int RecordingReader::readSweep(std::size_t index, LevelTexts& list) {
    list.clear();
    const RecordedSweep& sweep = m_sweeps.at(index);
    if (!sweep.fault.empty()) {
        raise(index, sweep.fault);
    }
    const SweepRequest range = CoveredRange(sweep);
    constexpr std::int64_t kHighestField = std::numeric_limits<std::int32_t>::max();
    if (range.tillHz > kHighestField || range.fromHz > kHighestField) {
        raise(index, "its hops reach " + std::to_string(range.tillHz) + " Hz, beyond the " +
                         std::to_string(kHighestField) + " Hz of belvane's frequency fields");
    }
    const std::uint64_t most = std::min<std::uint64_t>(MaxScanFileBytes(range), kMaxSweepBytes);
    if (sweep.bytes > most) {
        raise(index, "its " + ByteCountText(sweep.bytes) + " are more than " +
                         DescribeSweep(range) + " can take (" + ByteCountText(most) + ")");
    }

    // The file is opened anew for every sweep: a replay can pause for any
    // time, and holds nothing open meanwhile.
    FileRead read;
    const FileCloser file{OpenRegularFile(m_path, read)};
    if (file.fd < 0) {
        raise(index, "Cannot open file \"" + m_path + "\". " + FileReadReason(read, 0));
    }
    m_bytes.resize(sweep.bytes);
    const std::size_t got = ReadFileAt(file.fd, sweep.offset, m_bytes.data(), m_bytes.size(), read);
    if (!read.ok()) {
        raise(index, "Cannot read file \"" + m_path + "\". " + FileReadReason(read, 0));
    }
    if (got < sweep.bytes) {
        raise(index, "the file has become shorter since it was opened");
    }

    int highIndex = -1;
    try {
        highIndex = list.assignFromScanText(m_bytes, range);
    } catch (const Error& error) {
        // The scan reader speaks of a scan file; the user needs to know
        // which file and which sweep.
        list.clear();
        raise(index, error.what());
    }
    // Line numbers as the user finds them in the recording.
    m_rows.assign(list.rows().begin(), list.rows().end());
    for (SweepRow& row : m_rows) {
        row.line += sweep.firstLine - 1;
    }
    if (const std::optional<SweepFault> fault = FindSweepFault(range, m_rows)) {
        list.clear();
        raise(index, IncompleteSweepMessage(kRtlPowerLimits.tool, range, *fault));
    }
    return highIndex;
}

} // namespace belvane
