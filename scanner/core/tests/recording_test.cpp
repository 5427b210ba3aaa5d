#include "test_support.h"

#include <belvane/error.h>
#include <belvane/recording.h>
#include <belvane/scan_file.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

// One hop line as rtl_power writes it: hop `index` of a sweep from 88 MHz in
// hops of 32 kHz with 1 kHz bins, 33 levels (the last bin repeated).
std::string Hop(const char* time, int index, int levels = 33) {
    const long low = 88000000L + 32000L * index;
    std::string line = std::string("2026-12-14, ") + time + ", " + std::to_string(low) + ", " +
                       std::to_string(low + 32000) + ", 1000.00, 12";
    for (int i = 0; i < levels; ++i) {
        line += ", -" + std::to_string(30 + (i * 7 + index) % 40) + ".25";
    }
    return line + "\n";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct Shape {
    std::size_t firstLine;
    std::size_t lines;
    bool operator==(const Shape&) const = default;
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << "{line " << shape.firstLine << ", " << shape.lines << " lines}";
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<Shape> sweeps;
    // Per sweep: "levels N" when it reads whole, else the message, with
    // FILE standing for the recording's path.
    std::vector<std::string> outcomes;
};

const SplitCase kSplitCases[] = {
    {"TimeChangeStartsASweep",
     Hop("14:00:01", 0) + Hop("14:00:01", 1) + Hop("14:00:02", 0) + Hop("14:00:02", 1) +
         Hop("14:00:04", 0) + Hop("14:00:04", 1),
     {{1, 2}, {3, 2}, {5, 2}},
     {"levels 66", "levels 66", "levels 66"}},
    {"LowerEndGoingBackDownStartsASweep",
     Hop("14:00:01", 0) + Hop("14:00:01", 1) + Hop("14:00:01", 0) + Hop("14:00:01", 1),
     {{1, 2}, {3, 2}},
     {"levels 66", "levels 66"}},
    {"OneHopSweepsWithinOneSecond",
     Hop("14:00:01", 0) + Hop("14:00:01", 0) + Hop("14:00:01", 0),
     {{1, 1}, {2, 1}, {3, 1}},
     {"levels 33", "levels 33", "levels 33"}},
    {"BlankLinesAndCrLfBelongToNoSweep",
     "\n" + Replace(Hop("14:00:01", 0) + Hop("14:00:01", 1), "\n", "\r\n") + "\r\n \n" +
         Hop("14:00:02", 0) + Hop("14:00:02", 1) + "\n\n",
     {{2, 2}, {6, 2}},
     {"levels 66", "levels 66"}},
    {"TruncatedLastLineEndsTheLastSweep",
     Hop("14:00:01", 0) + Hop("14:00:01", 1) + Hop("14:00:02", 0) +
         Hop("14:00:02", 1).substr(0, 120),
     {{1, 2}, {3, 2}},
     {"levels 66", "Cannot replay \"FILE\", sweep 2 of 2: the file ends inside line 4"}},
    {"TruncatedInsideTheLeadingFields",
     Hop("14:00:01", 0) + Hop("14:00:01", 1) + Hop("14:00:02", 0).substr(0, 30),
     {{1, 2}, {3, 1}},
     {"levels 66", "Cannot replay \"FILE\", sweep 2 of 2: the file ends inside line 3"}},
    {"GarbageFile",
     "<html><body>no scan here</body></html>\nmore, garbage\n",
     {{1, 1}},
     {"Cannot replay \"FILE\", sweep 1 of 1: line 1 is no rtl_power line: "
      "\"<html><body>no scan here</body></html>\""}},
    {"BinaryFileShowsItsControlCharactersAsQuestionMarks",
     std::string("GIF89a\x01\0\x01\0 \t junk\n", 18),
     {{1, 1}},
     {"Cannot replay \"FILE\", sweep 1 of 1: line 1 is no rtl_power line: "
      "\"GIF89a???? ? junk\""}},
    {"GarbageAfterTwoSweepsEndsTheRecordingThere",
     Hop("14:00:01", 0) + Hop("14:00:02", 0) + "2026-12-14, 14:00:02, oops, 1, 2, 3, 4\n" +
         Hop("14:00:03", 0),
     {{1, 1}, {2, 2}},
     {"levels 33", "Cannot replay \"FILE\", sweep 2 of 2: line 3 is no rtl_power line: "
                   "\"2026-12-14, 14:00:02, oops, 1, 2, 3, 4\""}},
    // Line numbers are those of the recording, not of the sweep.
    {"MissingHopIsAGap",
     Hop("14:00:01", 0) + Hop("14:00:01", 1) + Hop("14:00:02", 0) + Hop("14:00:02", 2),
     {{1, 2}, {3, 2}},
     {"levels 66", "Cannot replay \"FILE\", sweep 2 of 2: rtl_power wrote an incomplete sweep: "
                   "0.032 of 0.096 MHz (line 4 starts at 88.064 MHz, after a gap from 88.032 "
                   "MHz)"}},
    // The windows hold frequencies as 32-bit numbers of Hz; rtl_power
    // tunes up to 2.2 GHz.
    {"HopsBeyond32BitHz",
     Hop("14:00:01", 0) + "2026-12-14, 14:00:02, 2147000000, 2149000000, 1000000.00, 12, -40.5, "
                          "-41.5, -41.5\n",
     {{1, 1}, {2, 1}},
     {"levels 33", "Cannot replay \"FILE\", sweep 2 of 2: its hops reach 2149000000 Hz, beyond "
                   "the 2147483647 Hz of belvane's frequency fields"}},
    // Hop ends beyond 64-bit numbers are refused like any other beyond
    // the fields, not turned into negative numbers.
    {"HopEndBeyond64Bits",
     Hop("14:00:01", 0) + "2026-12-14, 14:00:02, 88000000, 9" + std::string(40, '0') +
         ", 50000.00, 16, -40.5\n",
     {{1, 1}, {2, 1}},
     {"levels 33", "Cannot replay \"FILE\", sweep 2 of 2: its hops reach 1000000000000000 Hz, "
                   "beyond the 2147483647 Hz of belvane's frequency fields"}},
    {"HopWithTooFewLevels",
     Hop("14:00:01", 0) + Hop("14:00:01", 1, 20),
     {{1, 2}},
     {"Cannot replay \"FILE\", sweep 1 of 1: rtl_power wrote an incomplete sweep: 0.032 of "
      "0.064 MHz (line 2 holds 20 levels for a hop of 32 bins)"}},
};

class RecordingSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(RecordingSplit, FindsTheSweepsAndReadsEach) {
    const SplitCase& c = GetParam();
    test::TempFolder folder;
    const std::string path = folder.file("recording.csv");
    test::WriteFile(path, c.text);
    RecordingReader reader(path);

    std::vector<Shape> shapes;
    for (std::size_t i = 0; i < reader.sweepCount(); ++i) {
        shapes.push_back({reader.sweep(i).firstLine, reader.sweep(i).lines});
    }
    EXPECT_EQ(shapes, c.sweeps);
    // Wherever the pieces in which the file is searched end (inside the
    // leading fields, at a line break), the same sweeps.
    for (const std::size_t piece : {1, 2, 7, 64}) {
        RecordingReader inPieces(path, piece);
        ASSERT_EQ(inPieces.sweepCount(), reader.sweepCount()) << piece;
        for (std::size_t i = 0; i < reader.sweepCount(); ++i) {
            EXPECT_EQ(inPieces.sweep(i).offset, reader.sweep(i).offset) << piece;
            EXPECT_EQ(inPieces.sweep(i).bytes, reader.sweep(i).bytes) << piece;
            EXPECT_EQ(inPieces.sweep(i).fault, reader.sweep(i).fault) << piece;
        }
    }

    std::vector<std::string> outcomes;
    LevelTexts list;
    for (std::size_t i = 0; i < reader.sweepCount(); ++i) {
        try {
            const int highIndex = reader.readSweep(i, list);
            outcomes.push_back("levels " + std::to_string(highIndex + 1));
            EXPECT_EQ(list.count(), static_cast<std::size_t>(highIndex + 1));
        } catch (const Error& e) {
            outcomes.push_back(Replace(e.what(), path, "FILE"));
            EXPECT_EQ(list.count(), 0U);
        }
    }
    EXPECT_EQ(outcomes, c.outcomes);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingSplit, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

// A sweep fed to the scan reader gives the same level texts as the same
// lines read as one scan.csv: the reader's rules (-inf, blanks) hold for
// replays as they do for live sweeps. The recording is larger than the
// pieces in which it is searched, and its lines longer than the part of a
// line the search keeps.
TEST(RecordingReader, SweepsLongerThanItsPiecesReadAsTheirScanFiles) {
    test::TempFolder folder;
    std::vector<std::string> sweeps;
    std::string recording;
    for (int s = 0; s < 4; ++s) {
        const std::string time = "14:00:0" + std::to_string(s);
        std::string sweep;
        for (int hop = 0; hop < 40; ++hop) {
            std::string line = Hop(time.c_str(), hop, 0);
            line.pop_back();
            // A hop of 32 kHz in 1280 bins of 25 Hz, the last one repeated.
            for (int i = 0; i < 1281; ++i) {
                line += i % 97 == 5 ? ", -inf" : ", -" + std::to_string(40 + (i + s) % 13) + ".5";
            }
            line = Replace(line, ", 1000.00, ", ", 25.00, ");
            sweep += line + "\n";
        }
        sweeps.push_back(sweep);
        recording += sweep;
    }
    // More than one of the 1 MiB pieces in which a recording is searched.
    ASSERT_GT(recording.size(), 1U << 20);
    test::WriteFile(folder.file("r.csv"), recording);

    RecordingReader reader(folder.file("r.csv"));
    ASSERT_EQ(reader.sweepCount(), 4U);
    LevelTexts replayed;
    LevelTexts direct;
    std::size_t storage = 0;
    for (std::size_t s = 0; s < 4; ++s) {
        const int high = reader.readSweep(s, replayed);
        ASSERT_EQ(high, direct.assignFromScanText(sweeps[s]));
        ASSERT_EQ(replayed.count(), direct.count());
        for (std::size_t i = 0; i < direct.count(); ++i) {
            ASSERT_EQ(replayed.item(i), direct.item(i)) << "sweep " << s << " item " << i;
        }
        // One sweep's storage, reused: memory does not grow with the file.
        if (s == 0) {
            storage = reader.storageBytes() + replayed.storageBytes();
        }
        EXPECT_EQ(reader.storageBytes() + replayed.storageBytes(), storage);
    }
}

struct OpenCase {
    const char* name;
    std::string (*make)(const test::TempFolder& folder);
    const char* message; // FILE stands for the path
};

const OpenCase kOpenCases[] = {
    {"EmptyFile",
     [](const test::TempFolder& f) {
         test::WriteFile(f.file("r.csv"), "");
         return f.file("r.csv");
     },
     "\"FILE\" holds no rtl_power sweeps"},
    {"OnlyBlankLines",
     [](const test::TempFolder& f) {
         test::WriteFile(f.file("r.csv"), "\n \r\n\t\n");
         return f.file("r.csv");
     },
     "\"FILE\" holds no rtl_power sweeps"},
    {"Missing", [](const test::TempFolder& f) { return f.file("r.csv"); },
     "Cannot open file \"FILE\". No such file or directory"},
    {"FifoWithoutWriterDoesNotBlock",
     [](const test::TempFolder& f) {
         ::mkfifo(f.file("r.csv").c_str(), 0600);
         return f.file("r.csv");
     },
     "Cannot open file \"FILE\". Not a regular file"},
    {"Folder", [](const test::TempFolder& f) { return f.path().string(); },
     "Cannot open file \"FILE\". Not a regular file"},
};

class RecordingOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(RecordingOpen, FailsWithAClearMessage) {
    test::TempFolder folder;
    const std::string path = GetParam().make(folder);
    EXPECT_EQ(Replace(test::ErrorText([&] { RecordingReader reader(path); }), path, "FILE"),
              GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingOpen, testing::ValuesIn(kOpenCases),
                         [](const testing::TestParamInfo<OpenCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

struct SecondsCase {
    const char* name;
    const char* date;
    const char* time;
    std::optional<double> seconds;
};

const SecondsCase kSecondsCases[] = {
    {"StartOfTheClock", "1970-01-01", "00:00:00", 0.0},
    {"RtlPowerFields", " 2026-12-14", " 14:00:01", 1797256801.0},
    {"LeapDay", "2024-02-29", "23:59:59", 1709251199.0},
    {"FractionOfHackrfSweep", "2019-01-03", "11:57:34.967805", 1546516654.967805},
    {"SlashesInTheDate", "2026/12/14", "14:00:01", std::nullopt},
    {"HourOutOfRange", "2026-12-14", "24:00:00", std::nullopt},
    {"NoSeconds", "2026-12-14", "14:00", std::nullopt},
    {"CommaFraction", "2026-12-14", "14:00:01,5", std::nullopt},
    {"Empty", "", "", std::nullopt},
};

class RecordedTime : public testing::TestWithParam<SecondsCase> {};

TEST_P(RecordedTime, GivesSecondsOfTheClock) {
    const SecondsCase& c = GetParam();
    const std::optional<double> seconds = RecordedSeconds(c.date, c.time);
    ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
    if (seconds) {
        EXPECT_NEAR(*seconds, *c.seconds, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordedTime, testing::ValuesIn(kSecondsCases),
                         [](const testing::TestParamInfo<SecondsCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

// ------------------------------------------------------------------ writer

TEST(RecordingWriter, EverySweepIsInTheFileWhenItsAppendReturns) {
    test::TempFolder folder;
    const std::string path = folder.file("r.csv");
    test::WriteFile(path, "an older recording that the dialog agreed to replace\n");
    test::WriteFile(folder.file("scan.csv"), Hop("14:00:02", 0) + Hop("14:00:02", 1));

    RecordingWriter writer(path);
    EXPECT_EQ(test::ReadFile(path), "");
    writer.appendSweep(Hop("14:00:01", 0) + Hop("14:00:01", 1));
    EXPECT_EQ(test::ReadFile(path), Hop("14:00:01", 0) + Hop("14:00:01", 1));
    writer.appendSweepFile(folder.file("scan.csv"));
    // A scan file without a final line break: the next sweep still starts
    // on a line of its own.
    std::string cut = Hop("14:00:03", 0);
    cut.pop_back();
    writer.appendSweep(cut);
    writer.appendSweep("");
    const std::string expected = Hop("14:00:01", 0) + Hop("14:00:01", 1) + Hop("14:00:02", 0) +
                                 Hop("14:00:02", 1) + Hop("14:00:03", 0);
    EXPECT_EQ(test::ReadFile(path), expected);
    EXPECT_EQ(writer.sweeps(), 3U);
    EXPECT_EQ(writer.bytes(), expected.size());
    EXPECT_EQ(RecordingReader(path).sweepCount(), 3U);
}

// A sweep several times the buffer's size goes through whole, read from its
// scan file in pieces.
TEST(RecordingWriter, SweepLargerThanTheBufferGoesThroughWhole) {
    test::TempFolder folder;
    std::string sweep;
    for (int hop = 0; sweep.size() < 3 * RecordingWriter::kBufferBytes; ++hop) {
        sweep += Hop("14:00:01", hop);
    }
    test::WriteFile(folder.file("scan.csv"), sweep);
    RecordingWriter writer(folder.file("r.csv"));
    writer.appendSweepFile(folder.file("scan.csv"));
    writer.appendSweepFile(folder.file("scan.csv"));
    EXPECT_EQ(test::ReadFile(folder.file("r.csv")), sweep + sweep);
}

// A full disk (a file-size limit) in the third sweep: the message names the
// recording and the reason, the file ends on the second sweep, and the
// writer refuses from then on with the same message.
TEST(RecordingWriter, FullDiskKeepsTheSweepsSoFar) {
    test::TempFolder folder;
    const std::string path = folder.file("r.csv");
    std::string sweep;
    for (int hop = 0; hop < 40; ++hop) {
        sweep += Hop("14:00:01", hop);
    }
    const std::string expected = "Cannot write file \"" + path + "\". File too large";
    EXPECT_TRUE(test::WithFileSizeLimit(sweep.size() * 5 / 2, [&] {
        RecordingWriter writer(path);
        writer.appendSweep(sweep);
        writer.appendSweep(sweep);
        return test::ErrorText([&] { writer.appendSweep(sweep); }) == expected &&
               test::ErrorText([&] { writer.appendSweep(sweep); }) == expected &&
               writer.sweeps() == 2;
    }));
    EXPECT_EQ(test::ReadFile(path), sweep + sweep);
}

TEST(RecordingWriter, UnreadableScanFileStopsTheRecording) {
    test::TempFolder folder;
    const std::string path = folder.file("r.csv");
    RecordingWriter writer(path);
    writer.appendSweep(Hop("14:00:01", 0));
    const std::string missing = folder.file("scan.csv");
    const std::string expected = "Cannot open file \"" + missing + "\". No such file or directory";
    EXPECT_EQ(test::ErrorText([&] { writer.appendSweepFile(missing); }), expected);
    EXPECT_EQ(test::ErrorText([&] { writer.appendSweep(Hop("14:00:02", 0)); }), expected);
    EXPECT_EQ(test::ReadFile(path), Hop("14:00:01", 0));
}

// The scan file itself chosen as the recording (in portable mode it lies in
// the folder the dialog starts in): rtl_power rewrites it in place every
// sweep, and copying it onto itself would read back what is being written,
// growing it without end once a sweep is larger than the buffer. Refused at
// the first sweep; the scan file stays as rtl_power wrote it.
TEST(RecordingWriter, RefusesToRecordIntoTheScanFileItself) {
    test::TempFolder folder;
    const std::string scan = folder.file("scan.csv");
    std::string sweep;
    for (int hop = 0; sweep.size() < 2 * RecordingWriter::kBufferBytes; ++hop) {
        sweep += Hop("14:00:01", hop);
    }
    const std::string expected =
        "Cannot write file \"" + scan + "\". It is the scan file that rtl_power writes every sweep";
    EXPECT_TRUE(test::WithFileSizeLimit(8 * RecordingWriter::kBufferBytes, [&] {
        RecordingWriter writer(scan);
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
            test::WriteFile(scan, sweep);
            ok = test::ErrorText([&] { writer.appendSweepFile(scan); }) == expected && ok;
        }
        return ok && writer.sweeps() == 0;
    }));
    EXPECT_EQ(test::ReadFile(scan), sweep);
}

TEST(RecordingWriter, RefusesWhatIsNoRegularFileWithoutBlocking) {
    test::TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(test::ErrorText([&] { RecordingWriter writer(folder.file("fifo")); }),
              "Cannot create file \"" + folder.file("fifo") + "\". Not a regular file");
    EXPECT_EQ(test::ErrorText([&] { RecordingWriter writer(folder.file("no/r.csv")); }),
              "Cannot create file \"" + folder.file("no/r.csv") + "\". No such file or directory");
}

} // namespace
} // namespace belvane
