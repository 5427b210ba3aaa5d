// imdplan: frequencies and files as coordinators write them, the candidate
// orders, plans checked by a plain model of the product rules, golden outputs
// of every command and format, bad input and exit statuses.
// SPDX-License-Identifier: MIT
#include "cli.hpp"
#include "frequency.hpp"
#include "frequency_file.hpp"
#include "levels.hpp"
#include "orders.hpp"
#include "plain_model.hpp"
#include "planner.hpp"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <imd.h>
#include <optional>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

// Tests imdplan from its text parsers up to the finished program. Most cases are table rows that
// parameterized tests run one by one, either in-process with the output caught in string streams
// or as a spawned program with its output caught in pipes. Plans are read back from the JSON
// output and judged by plain_model, which is given the rules separately, so a row has to state
// them twice: as options and as numbers. File names such as venue-list.txt are relative, so the
// tests depend on the working directory.
extern char** environ;

namespace {

using imdplan::Hz;
using Freqs = std::vector<Hz>;

struct Outcome {
    // Stays -1 when the program could not be started or did not exit normally, which matches none
    // of the statuses 0, 1 and 2 that the tables expect.
    int status = -1;
    std::string out;
    std::string err;
};

// The commands in-process, as main() runs them.
Outcome runImdplan(const std::vector<std::string>& args, bool showProgress = false) {
    // The vector borrows the characters of args, so args has to outlive the call to run().
    std::vector<const char*> argv = {"imdplan"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        imdplan::run(static_cast<int>(argv.size()), argv.data(), out, err, showProgress);
    return {status, out.str(), err.str()};
}

// Reads until the end of the stream or an error. A pipe ends when every copy of its write end is
// closed, so the caller has to close its own copies first or this waits forever.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// The installed program itself, from an argument vector; standard error is
// not a terminal here, so no progress bar.
Outcome spawnImdplan(const std::vector<std::string>& args, const std::string& stdinFile = {}) {
    // posix_spawn wants pointers to non-const characters but does not change the strings, so the
    // casts are harmless here.
    std::vector<char*> argv = {const_cast<char*>(IMDPLAN_BINARY)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument vector of a new program ends with a null pointer; posix_spawn has no count to
    // go by.
    argv.push_back(nullptr);
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Without a file the child reads /dev/null, so a command that reads standard input meets its
    // end at once instead of waiting for a terminal.
    posix_spawn_file_actions_addopen(
        &actions, STDIN_FILENO, stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns 0 or an error number and leaves errno out of it. The first argument is
    // used as a path, without a search through PATH.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // These are the parent's copies of the write ends. While they stay open the reads below cannot
    // see the end of the output, even after the child has exited.
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome run;
    if (spawned == 0) {
        run.out = readAll(outPipe[0]); // small outputs: the stderr pipe cannot fill meanwhile
        run.err = readAll(errPipe[0]);
        int status = 0;
        // Waiting comes after both reads: a child blocked on a full pipe would not exit. It also
        // collects the child, so that no finished process is left over.
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit status and is reported as -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
}

// The numbers of one array member of imdplan's JSON ("key": [1, 2, 3]).
Freqs jsonNumbers(const std::string& json, const std::string& key) {
    // Matches the exact spelling of the output, with one space after the colon, and takes the
    // first place where the key occurs. A change in how the JSON is laid out makes this find
    // nothing.
    const std::size_t at = json.find("\"" + key + "\": [");
    if (at == std::string::npos)
        return {};
    std::istringstream in(json.substr(json.find('[', at) + 1));
    Freqs values;
    // After each number one character is taken: a comma goes on, a closing bracket ends the array.
    // In an empty array the bracket is met where a number should be, so the result is empty, the
    // same as for a missing key.
    for (Hz value; in >> value;) {
        values.push_back(value);
        char separator = 0;
        if (!(in >> separator) || separator == ']')
            break;
    }
    return values;
}

std::uint64_t jsonNumber(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\": ");
    // The 4 counts the two quotes, the colon and the space around the key. A missing key gives the
    // largest value, so a comparison such as plan.size() >= ascending_channels fails instead of
    // passing unnoticed.
    return at == std::string::npos ? UINT64_MAX : std::stoull(json.substr(at + key.size() + 4));
}

// Failures print the row's name rather than its bytes.
template <class Case> auto operator<<(std::ostream& os, const Case& row) -> decltype(row.name, os) {
    // The return type names row.name, so this operator exists just for types with such a member
    // and leaves the printing of other types alone.
    return os << row.name;
}

// Names each row of a table after the case it shows.
template <class Case> std::string caseName(const testing::TestParamInfo<Case>& row) {
    // GoogleTest makes this part of the test's name, so row names must be unique within their
    // table and hold no spaces or punctuation.
    return row.param.name;
}

// In order: the width, the switches for 2tx5, 3tx3 and 2tx3, then their guards in the same order.
// The numbers repeat the defaults of imdplan::Rules, and rows that give no rule options are judged
// by them, so both places must change together.
const plain_model::Rules kDefaultRules{200000, true, true, true, 89000, 49000, 99000};

// ---------------------------------------------------------------------------
// Frequencies as text

struct FrequencyCase {
    const char* name;
    const char* text;
    std::optional<Hz> hz; // nothing: refused
    const char* message;  // part of the refusal
};

class FrequencyText : public testing::TestWithParam<FrequencyCase> {};

// Each row either gives the exact number of Hz or a part of the refusal, so the rest of a message
// may be reworded without touching the table.
TEST_P(FrequencyText, ConvertsExactlyOrSaysWhy) {
    const FrequencyCase& c = GetParam();
    const imdplan::Parsed<Hz> parsed = imdplan::parseFrequency(c.text);
    if (c.hz) {
        // The assertion ends the test when a refusal came back, before std::get asks for the wrong
        // alternative and throws. The text after it is evaluated just on failure, when the error
        // is there to be read.
        ASSERT_TRUE(std::holds_alternative<Hz>(parsed))
            << std::get<imdplan::ParseError>(parsed).message;
        EXPECT_EQ(std::get<Hz>(parsed), *c.hz);
    } else {
        ASSERT_TRUE(std::holds_alternative<imdplan::ParseError>(parsed)) << std::get<Hz>(parsed);
        EXPECT_NE(std::get<imdplan::ParseError>(parsed).message.find(c.message), std::string::npos)
            << std::get<imdplan::ParseError>(parsed).message;
    }
}

const FrequencyCase kFrequencyCases[] = {
    {"BareNumberIsMhz", "470", 470000000, ""},
    {"DecimalMhz", "470.125", 470125000, ""},
    {"DecimalPointAlone", "470.", 470000000, ""},
    {"LeadingPoint", ".5", 500000, ""},
    {"Kilohertz", "25k", 25000, ""},
    {"KilohertzCapital", "25K", 25000, ""},
    {"KilohertzLong", "12.5kHz", 12500, ""},
    {"MegahertzLetter", "470.125M", 470125000, ""},
    {"MegahertzLongAnyCase", "470.125 mhz", 470125000, ""},
    {"Gigahertz", "1.2G", 1200000000, ""},
    {"Hertz", "470125000Hz", 470125000, ""},
    {"SubHertzZerosAreWhole", "1.000Hz", 1, ""},
    {"SpacesAround", "  606.5  ", 606500000, ""},
    {"LargestFrequency", "18446744073709551615Hz", UINT64_MAX, ""},
    {"OneAboveLargest", "18446744073709551616Hz", std::nullopt, "above the largest frequency"},
    {"OverflowByUnit", "18446744073709.551616", std::nullopt, "above the largest frequency"},
    {"FinerThanHertz", "470.0000001", std::nullopt, "finer than 1 Hz"},
    {"UnknownUnit", "470x", std::nullopt, "unknown unit 'x'"},
    {"MilliIsNoUnit", "470m", std::nullopt, "unknown unit 'm'"},
    {"Word", "abc", std::nullopt, "is not a frequency"},
    {"Negative", "-5", std::nullopt, "is not a frequency"},
    {"Exponent", "4.7e8", std::nullopt, "unknown unit 'e8'"},
    {"DecimalComma", "470,125", std::nullopt, "is not a frequency"},
    {"Empty", "", std::nullopt, "no frequency given"},
};

INSTANTIATE_TEST_SUITE_P(Imdplan, FrequencyText, testing::ValuesIn(kFrequencyCases),
                         caseName<FrequencyText::ParamType>);

struct SpanCase {
    const char* name;
    const char* text;
    // Whether one frequency alone may stand for a range, which then starts and ends on it.
    bool allowSingle;
    std::optional<imdplan::Span> span;
    const char* message;
};

class SpanText : public testing::TestWithParam<SpanCase> {};

// Both ends are compared in Hz, so rows with different units can expect the same span.
TEST_P(SpanText, ReadsBothEndsOrSaysWhy) {
    const SpanCase& c = GetParam();
    const imdplan::Parsed<imdplan::Span> parsed = imdplan::parseSpan(c.text, c.allowSingle);
    if (c.span) {
        ASSERT_TRUE(std::holds_alternative<imdplan::Span>(parsed))
            << std::get<imdplan::ParseError>(parsed).message;
        EXPECT_EQ(std::get<imdplan::Span>(parsed), *c.span);
    } else {
        ASSERT_TRUE(std::holds_alternative<imdplan::ParseError>(parsed));
        EXPECT_NE(std::get<imdplan::ParseError>(parsed).message.find(c.message), std::string::npos)
            << std::get<imdplan::ParseError>(parsed).message;
    }
}

// Each end carries its own unit: 470000k is 470 MHz and 0.608G is 608 MHz. Equal ends are a valid
// range, reversed ends are refused as empty. Allowing a single frequency does not rescue a missing
// end, so 470- and -608 are still refused as ranges.
const SpanCase kSpanCases[] = {
    {"Mhz", "470-608", false, imdplan::Span{470000000, 608000000}, ""},
    {"UnitPerEnd", "470000k - 0.608G", false, imdplan::Span{470000000, 608000000}, ""},
    {"OneFrequencyWide", "518-518", false, imdplan::Span{518000000, 518000000}, ""},
    {"SingleWhereAllowed", "530.5", true, imdplan::Span{530500000, 530500000}, ""},
    {"SingleWhereARangeIsNeeded", "530.5", false, std::nullopt, "is not a range"},
    {"Empty", "608-470", false, std::nullopt, "empty range"},
    {"NoEnd", "470-", true, std::nullopt, "is not a range START-END"},
    {"NoStart", "-608", true, std::nullopt, "is not a range START-END"},
    {"ThreeEnds", "470-500-608", false, std::nullopt, "is not a range START-END"},
    {"BadEnd", "470-60x", false, std::nullopt, "unknown unit 'x'"},
};

INSTANTIATE_TEST_SUITE_P(Imdplan, SpanText, testing::ValuesIn(kSpanCases),
                         caseName<SpanText::ParamType>);

// At least four decimals are printed and more where rounding would lose something: 470006250 Hz
// needs five, 1 Hz needs six. The largest value shows that no digit is lost on the way, which a
// double could not promise beyond 2^53.
TEST(ImdplanMhz, FourDecimalsUnlessTheFrequencyNeedsMore) {
    EXPECT_EQ(imdplan::formatMhz(470125000), "470.1250");
    EXPECT_EQ(imdplan::formatMhz(0), "0.0000");
    EXPECT_EQ(imdplan::formatMhz(470006250), "470.00625");
    EXPECT_EQ(imdplan::formatMhz(1), "0.000001");
    EXPECT_EQ(imdplan::formatMhz(UINT64_MAX), "18446744073709.551615");
    // What is printed reads back as the same frequency, so a printed plan
    // checks as the plan that was validated.
    for (Hz f : {Hz{470006250}, Hz{1}, UINT64_MAX, Hz{606999999}})
        EXPECT_EQ(std::get<Hz>(imdplan::parseFrequency(imdplan::formatMhz(f))), f);
}

// ---------------------------------------------------------------------------
// Frequency files

struct FileCase {
    const char* name;
    const char* content;
    bool allowRanges;
    // Lines count from 1 and include blank and comment lines, so that an error can point at the
    // line an editor shows.
    std::vector<std::pair<imdplan::Span, std::size_t>> entries; // span and line
    const char* error;                                          // empty: read without error
};

class FrequencyFile : public testing::TestWithParam<FileCase> {};

// Rows with an error text expect an exception, the others a full list of spans with their lines.
TEST_P(FrequencyFile, ReadsWhatCoordinatorsWriteAndNamesTheBadLine) {
    const FileCase& c = GetParam();
    std::istringstream in(c.content);
    if (*c.error) {
        // The exception is caught by hand because its text matters as well as its type. FAIL()
        // records the failure and returns, so a read that succeeds is not mistaken for the
        // expected refusal.
        try {
            imdplan::readFrequencies(in, "list.txt", c.allowRanges);
            FAIL() << "read without error";
        } catch (const imdplan::InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        return;
    }
    const auto entries = imdplan::readFrequencies(in, "list.txt", c.allowRanges);
    // Must stop the test on a different size, because the loop indexes both lists by the same
    // number.
    ASSERT_EQ(entries.size(), c.entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].span, c.entries[i].first) << i;
        EXPECT_EQ(entries[i].line, c.entries[i].second) << i;
    }
}

// A single frequency is read as a span whose two ends are equal.
constexpr imdplan::Span at(Hz f) {
    return {f, f};
}

const FileCase kFileCases[] = {
    {"OneALineWithUnits",
     "470.2\n471525k\n0.4724G\n",
     false,
     {{at(470200000), 1}, {at(471525000), 2}, {at(472400000), 3}},
     ""},
    {"CommentsAndBlankLines",
     "# venue\n\n470.2  # HH1\n   \n#470.3\n471\n",
     false,
     {{at(470200000), 3}, {at(471000000), 6}},
     ""},
    {"WindowsLineEndsAndByteOrderMark",
     "\xEF\xBB\xBF"
     "470.2\r\n471\r\n",
     false,
     {{at(470200000), 1}, {at(471000000), 2}},
     ""},
    {"CsvWithHeaderAndQuotes",
     "\"Frequency\",\"Name\"\n\"470.200\",\"HH 1\"\n471.0,Mic #2\n",
     false,
     {{at(470200000), 2}, {at(471000000), 3}},
     ""},
    {"TabSeparated", "MHz\tName\n470.2\tHH1\n", false, {{at(470200000), 2}}, ""},
    {"CsvWithoutHeader", "470.2,HH1\n", false, {{at(470200000), 1}}, ""},
    {"RangesWhereAllowed",
     "518-526\n530.5\n",
     true,
     {{imdplan::Span{518000000, 526000000}, 1}, {at(530500000), 2}},
     ""},
    {"Empty", "# nothing yet\n", false, {}, ""},
    {"HeaderOnlyOnTheFirstLine",
     "470.2,HH1\nFrequency,Name\n",
     false,
     {},
     "list.txt:2: 'Frequency' is not a frequency"},
    {"LoneWordIsNoHeader", "hello\n470.2\n", false, {}, "list.txt:1: 'hello' is not a frequency"},
    {"UnknownUnit", "470.2\n\n470.3x\n", false, {}, "list.txt:3: unknown unit 'x'"},
    {"RangeInAList", "470.2\n518-526\n", false, {}, "list.txt:2: '518-526' is a range"},
    {"EmptyRange", "526-518\n", true, {}, "list.txt:1: '526-518' is an empty range"},
    {"SemicolonSeparated", "470.2;HH1\n", false, {}, "list.txt:1: unknown unit ';HH1'"},
};

INSTANTIATE_TEST_SUITE_P(Imdplan, FrequencyFile, testing::ValuesIn(kFileCases),
                         caseName<FrequencyFile::ParamType>);

// ---------------------------------------------------------------------------
// Orders

Freqs grid(Hz lo, Hz step, std::size_t n) {
    Freqs out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(lo + i * step);
    return out;
}

TEST(ImdplanOrders, EveryOrderHoldsEveryCandidateOnce) {
    const Freqs ascending = grid(470000000, 25000, 101);
    // Twenty indexes cover the three fixed orders, the shuffles at 3 to 16 that are tested below
    // and a few beyond them. Sorting an order must give back the input, so a candidate that is
    // lost or repeated shows up.
    for (std::uint64_t index = 0; index < 20; ++index) {
        Freqs order = imdplan::makeOrder(ascending, index, 7);
        ASSERT_EQ(order.size(), ascending.size()) << index;
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, ascending) << index;
    }
    EXPECT_TRUE(imdplan::makeOrder({}, 5, 7).empty());
}

// Centre-out starts at the middle and takes the upper neighbour before the lower one: 3, 4, 2, 5,
// 1. With an even number the upper of the two middle ones comes first, so 1, 2 becomes 2, 1.
TEST(ImdplanOrders, TheFirstThreeAreAscendingDescendingAndCentreOut) {
    const Freqs a = {1, 2, 3, 4, 5};
    EXPECT_EQ(imdplan::makeOrder(a, 0, 9), a);
    EXPECT_EQ(imdplan::makeOrder(a, 1, 9), (Freqs{5, 4, 3, 2, 1}));
    EXPECT_EQ(imdplan::makeOrder(a, 2, 9), (Freqs{3, 4, 2, 5, 1}));
    EXPECT_EQ(imdplan::makeOrder({1, 2}, 2, 9), (Freqs{2, 1}));
    EXPECT_EQ(imdplan::orderKind(2).name, "centre-out");
}

TEST(ImdplanOrders, LocalShufflesAreSeededAndMoveACandidateOnlyWithinTheirWindow) {
    // Each value equals its place in the ascending list, so the difference between value and place
    // in a shuffled order is how far the candidate moved.
    const Freqs ascending = grid(0, 1, 500);
    // The fourteen orders are 3 to 9 and 10 to 16. The window is 2 at order 3, reaches 128 at
    // order 9 and is back at 2 at order 10.
    for (std::uint64_t index = 3; index < 3 + 14; ++index) {
        const Freqs order = imdplan::makeOrder(ascending, index, 42);
        EXPECT_EQ(order, imdplan::makeOrder(ascending, index, 42)) << "same seed, same order";
        EXPECT_NE(order, imdplan::makeOrder(ascending, index, 43)) << "another seed";
        EXPECT_NE(order, ascending);
        // Signed, like the two casts in the loop: a candidate can move either way, and an unsigned
        // difference would wrap for a move towards the front.
        const auto window = static_cast<std::int64_t>(imdplan::orderKind(index).window);
        for (std::size_t place = 0; place < order.size(); ++place)
            ASSERT_LE(std::abs(static_cast<std::int64_t>(order[place]) -
                               static_cast<std::int64_t>(place)),
                      window)
                << "order " << index << " place " << place;
    }
    EXPECT_EQ(imdplan::orderKind(3).window, 2u);
    EXPECT_EQ(imdplan::orderKind(9).window, 128u);
    EXPECT_EQ(imdplan::orderKind(10).window, 2u);
}

// ---------------------------------------------------------------------------
// The plain model itself, on the design's own examples

TEST(ImdplanPlainModel, FindsTheConflictsOfKnownLists) {
    // Width 2, with the three-transmitter kind alone and a guard of 10. Two transmitters cannot
    // form such a product, so 100 and 300 pass until 200 joins them.
    plain_model::Rules threeTx{2, false, true, false, 0, 10, 0};
    EXPECT_TRUE(plain_model::conflict({100, 300, 200}, threeTx)); // 100 + 300 - 200 on 200
    EXPECT_FALSE(plain_model::conflict({100, 300}, threeTx));
    EXPECT_TRUE(plain_model::conflict({101000000, 101400000, 101600000}, kDefaultRules))
        << "3 x 101.4 - 2 x 101.6 lies on 101.0";
    // The closest products are 2 x 101.4 - 101.0 = 101.8 and 2 x 101.4 - 101.9 = 100.9. Each lies
    // 100 kHz from a transmitter, just outside the guard of 99 kHz for that kind.
    EXPECT_FALSE(plain_model::conflict({101000000, 101400000, 101900000}, kDefaultRules));
    EXPECT_TRUE(plain_model::conflict({470000000, 470100000}, kDefaultRules)) << "overlap";
    // The limit is half the width: 100000 Hz apart still counts as overlap at a width of 200000,
    // and 1 Hz more does not.
    EXPECT_FALSE(plain_model::conflict({470000000, 470100001}, plain_model::Rules{200000}));
    plain_model::Rules twoTx{20, false, false, true, 0, 0, 10};
    // The nearest product to a transmitter is 2 x 130 - 100 = 160, which is 30 from 130 and 40
    // from 200, outside the guard of 10. In the next list 160 is itself a transmitter and the same
    // product lands on it.
    EXPECT_FALSE(plain_model::conflict({100, 130, 200}, twoTx)); // the worked search example
    EXPECT_TRUE(plain_model::conflict({100, 130, 160}, twoTx));
}

// ---------------------------------------------------------------------------
// The search over orders and its validation

TEST(ImdplanSearch, DropsTheCandidateThatCompletedAConflictTheSearchLetThrough) {
    // First-fit accepts all three: the product 100 + 300 - 200 lies on the
    // candidate itself, which the search does not test. Validation does.
    imdplan::PlanRequest request;
    request.rules.width = 2;
    // The switches and guards go by ProductKind, so the middle place is the three-transmitter
    // kind.
    request.rules.enabled = {false, true, false};
    request.rules.guard = {0, 10, 0};
    const imdplan::OrderResult r = imdplan::searchOrder(request, {100, 300, 200}, nullptr, nullptr);
    EXPECT_EQ(r.txs, (Freqs{100, 300}));
    EXPECT_EQ(r.dropped, 1u);

    // The lock comes first in the result. 300 is accepted, 200 is dropped because 100 + 300 - 200
    // lies on it, and 250 stays because its products 150, 50 and 450 keep more than 10 away from
    // all three.
    request.locks = {100};
    const imdplan::OrderResult locked =
        imdplan::searchOrder(request, {300, 200, 250}, nullptr, nullptr);
    EXPECT_EQ(locked.txs, (Freqs{100, 300, 250})) << "the search goes on after the drop";
    EXPECT_EQ(locked.dropped, 1u);
}

// Several orders can reach the same number of channels. Equal results with one and four jobs mean
// that the choice among them does not depend on which thread finishes first.
TEST(ImdplanSearch, SameResultOnAnyNumberOfThreads) {
    imdplan::PlanRequest request;
    request.candidates = grid(470000000, 25000, 321);
    request.orders = 40;
    request.seed = 3;
    request.jobs = 1;
    const imdplan::PlanResult one = imdplan::plan(request, {});
    request.jobs = 4;
    const imdplan::PlanResult four = imdplan::plan(request, {});
    EXPECT_EQ(one.frequencies, four.frequencies);
    // The lists alone could agree by chance when two orders give the same plan, so the number of
    // the winning order is compared too.
    EXPECT_EQ(one.bestOrder, four.bestOrder);
    EXPECT_EQ(one.ordersRun, 40u);

    request.count = 8;
    const imdplan::PlanResult counted = imdplan::plan(request, {});
    EXPECT_EQ(counted.frequencies.size(), 8u);
    EXPECT_EQ(counted.bestOrder, 0u) << "ascending reaches 8 and is the first order";
    // The number of orders run is checked with a single job. With four, the test leaves it open
    // and asks just for the same plan size and winning order.
    request.jobs = 1;
    EXPECT_EQ(imdplan::plan(request, {}).ordersRun, 1u) << "orders after it are not run";
    request.jobs = 4;

    // A count out of reach does not make the search fail. All 40 orders run, and the plan equals
    // the one found without a count.
    request.count = 1000;
    const imdplan::PlanResult unreached = imdplan::plan(request, {});
    EXPECT_EQ(unreached.frequencies, four.frequencies) << "none reaches 1000: the best wins";
    EXPECT_EQ(unreached.ordersRun, 40u);
}

// imdplan orders each level by its own count of nearby products so that
// equal counts print the same on every run; that count must agree with the
// planner's own ranking, which never puts a higher count first.
TEST(ImdplanLevels, CountsAgreeWithThePlannersRanking) {
    for (const Freqs& candidates : {grid(606000000, 25000, 321), grid(470000000, 12500, 1601)}) {
        const std::vector<imdplan::Level> levels = imdplan::plannerLevels(candidates, 200000);
        SmartImdFreeTxs* record =
            smart_imd_free_txs_calculate(candidates.data(), candidates.size(), 200000);
        // In the same sequence as the levels from plannerLevels, strictest first, because the loop
        // pairs them by index.
        const TxSlice ranked[] = {smart_imd_free_txs_ranked_strictest_txs(record),
                                  smart_imd_free_txs_ranked_moderate_txs(record),
                                  smart_imd_free_txs_ranked_lenient_txs(record)};
        ASSERT_EQ(levels.size(), 3u);
        for (std::size_t l = 0; l < 3; ++l) {
            ASSERT_EQ(levels[l].ranked.size(), ranked[l].len) << levels[l].name;
            std::size_t previous = 0;
            for (std::uint64_t i = 0; i < ranked[l].len; ++i) {
                // Transmitters with equal counts may stand in a different order in the two lists,
                // so each one is looked up by frequency instead of being compared place by place.
                const auto it =
                    std::find_if(levels[l].ranked.begin(), levels[l].ranked.end(),
                                 [&](const auto& e) { return e.first == ranked[l].ptr[i]; });
                ASSERT_NE(it, levels[l].ranked.end());
                // Equal neighbours are allowed; a count lower than the one before it would mean
                // the two rankings disagree.
                EXPECT_GE(it->second, previous) << levels[l].name << " place " << i;
                previous = it->second;
            }
        }
        smart_imd_free_txs_free(record);
    }
}

// The last three members say in Hz what args says as options. Nothing ties the two together, so an
// option changed in one place must be changed in the other, or the plan is judged by the wrong
// rules. Locks must be listed in ascending order because they are searched by halving.
struct PlanCase {
    const char* name;
    std::vector<std::string> args;
    plain_model::Rules rules;
    std::vector<imdplan::Span> excluded;
    Freqs locks;
};

class PlanIsClean : public testing::TestWithParam<PlanCase> {};

// Every printed plan passes the plain model, keeps its locks, keeps clear of
// what is excluded, and finds at least as many channels as ascending.
TEST_P(PlanIsClean, ByThePlainModel) {
    const PlanCase& c = GetParam();
    // The number of orders has to stay at index 4, where it is replaced further down. The options
    // of the row are appended, so they do not move it.
    std::vector<std::string> args = {"plan", "--format", "json", "--orders", "16"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = runImdplan(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Freqs plan = jsonNumbers(run.out, "frequencies_hz");
    // An empty plan would satisfy the model and the exclusion loop without testing anything.
    ASSERT_FALSE(plan.empty()) << run.out;
    EXPECT_TRUE(std::is_sorted(plan.begin(), plan.end()));
    const auto conflict = plain_model::conflict(plan, c.rules);
    EXPECT_FALSE(conflict) << *conflict;
    for (Hz lock : c.locks)
        EXPECT_TRUE(std::binary_search(plan.begin(), plan.end(), lock)) << lock;
    // A channel reaches half its width to each side, so an excluded range is widened by that much.
    // At 200 kHz, excluding 478-486 MHz also bars everything from 477.9 to 486.1 MHz, both ends
    // included.
    const Hz radius = c.rules.width / 2;
    for (Hz f : plan) {
        // A lock stays where it was asked for, even next to an excluded range, so it is exempt
        // from the distance check.
        if (std::binary_search(c.locks.begin(), c.locks.end(), f))
            continue;
        // The radius is added on both sides of the comparison instead of being subtracted from
        // s.lo, which could wrap below 0.
        for (const imdplan::Span& s : c.excluded)
            EXPECT_TRUE(f + radius < s.lo || f > s.hi + radius) << f << " near an excluded range";
    }
    const std::uint64_t ascending = jsonNumber(run.out, "ascending_channels");
    EXPECT_GE(plan.size(), ascending);

    std::vector<std::string> ascendingOnly = args;
    // Order 0 is the ascending one, so a run with one order must find exactly as many channels as
    // the longer run reports under ascending_channels.
    ascendingOnly[4] = "1";
    const Outcome first = runImdplan(ascendingOnly);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(jsonNumbers(first.out, "frequencies_hz").size(), ascending);
}

// The rules repeat the options in Hz: a guard of 300k for 3tx3 becomes 300000 in the sixth place,
// and kinds that are off have a guard of 0. In the row with files, the spans and the lock repeat
// what keep-clear.txt and house-system.txt hold, so an edit to those files has to be carried over
// here.
const PlanCase kPlanCases[] = {
    {"UhfDefaults", {"--range", "470-490"}, kDefaultRules, {}, {}},
    {"TvChannelsAndLocks",
     {"--range", "470-500", "--exclude", "478-486", "--exclude", "490.5", "--lock", "471.3",
      "--lock", "488.1", "--lock", "495.65"},
     kDefaultRules,
     {{478000000, 486000000}, {490500000, 490500000}},
     {471300000, 488100000, 495650000}},
    {"ThreeTransmitterOnlyWithAWideGuard",
     {"--range", "470-474", "--kinds", "3tx3", "--guard-3tx3", "300k"},
     plain_model::Rules{200000, false, true, false, 0, 300000, 0},
     {},
     {}},
    {"FifthOrderOnly",
     {"--range", "470-476", "--kinds", "2tx5", "--guard-2tx5", "150k"},
     plain_model::Rules{200000, true, false, false, 150000, 0, 0},
     {},
     {}},
    {"ChannelRuleOnly",
     {"--range", "470-480", "--kinds", "none", "--width", "1M"},
     plain_model::Rules{1000000},
     {},
     {}},
    {"Count", {"--range", "470-490", "--count", "6"}, kDefaultRules, {}, {}},
    {"Files",
     {"--candidates", "band-candidates.csv", "--exclude-file", "keep-clear.txt", "--lock-file",
      "house-system.txt", "--width", "100k"},
     plain_model::Rules{100000, true, true, true, 89000, 49000, 99000},
     {{607300000, 607700000}, {608950000, 608950000}},
     {606500000}},
    {"HertzUnits",
     {"--range", "1000Hz-3000Hz", "--step", "10Hz", "--width", "20Hz", "--kinds", "2tx3,3tx3",
      "--guard-2tx3", "10Hz", "--guard-3tx3", "30Hz"},
     plain_model::Rules{20, false, true, true, 0, 30, 10},
     {},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Imdplan, PlanIsClean, testing::ValuesIn(kPlanCases),
                         caseName<PlanIsClean::ParamType>);

// Random small plans at the edges of the rules (widths and guards of a few
// Hz, every mix of kinds, locks that may conflict): every plan printed passes
// the plain model, and locks are refused exactly when the model faults them.
TEST(ImdplanRandomPlans, PassThePlainModel) {
    // A fixed seed gives the same 60 cases on every run. The order of the pick calls belongs to
    // this: adding or moving one changes all later cases, and the two counts checked at the end
    // may then no longer be reached.
    std::mt19937_64 random(20240611);
    // Both ends are included. The plain remainder is used because the engine's sequence is fixed
    // by the C++ standard, while the standard distributions may differ between libraries.
    auto pick = [&](std::uint64_t lo, std::uint64_t hi) { return lo + random() % (hi - lo + 1); };
    std::size_t dropped = 0;
    std::size_t refused = 0;
    for (int i = 0; i < 60; ++i) {
        plain_model::Rules rules;
        rules.width = pick(0, 40);
        // Three bits, one per kind, so 0 to 7 covers every mix, including none at all.
        const std::uint64_t mask = pick(0, 7);
        rules.twoTxFifth = mask & 1;
        rules.threeTxThird = mask & 2;
        rules.twoTxThird = mask & 4;
        rules.guardTwoTxFifth = pick(0, 60);
        rules.guardThreeTxThird = pick(0, 60);
        rules.guardTwoTxThird = pick(0, 60);
        const Hz lo = pick(0, 5000);
        const Hz step = pick(1, 15);
        // At least one step above lo, so the range holds from 2 to 251 candidates and is not
        // empty.
        const Hz hi = lo + step * pick(1, 250);
        std::vector<std::string> kinds;
        if (rules.twoTxFifth)
            kinds.push_back("2tx5");
        if (rules.threeTxThird)
            kinds.push_back("3tx3");
        if (rules.twoTxThird)
            kinds.push_back("2tx3");
        // An empty list has a word of its own on the command line; otherwise the names are joined
        // with commas.
        std::string kindList = kinds.empty() ? "none" : kinds[0];
        for (std::size_t k = 1; k < kinds.size(); ++k)
            kindList += "," + kinds[k];
        std::vector<std::string> args = {"plan",
                                         "--format",
                                         "json",
                                         "--orders",
                                         "6",
                                         "--seed",
                                         std::to_string(i),
                                         "--range",
                                         std::to_string(lo) + "Hz-" + std::to_string(hi) + "Hz",
                                         "--step",
                                         std::to_string(step) + "Hz",
                                         "--width",
                                         std::to_string(rules.width) + "Hz",
                                         "--kinds",
                                         kindList,
                                         "--guard-2tx5",
                                         std::to_string(rules.guardTwoTxFifth) + "Hz",
                                         "--guard-3tx3",
                                         std::to_string(rules.guardThreeTxThird) + "Hz",
                                         "--guard-2tx3",
                                         std::to_string(rules.guardTwoTxThird) + "Hz"};
        // A set removes repeated locks and keeps the rest ascending. They are drawn between lo and
        // hi because a lock outside the range would be refused for a different reason than a
        // conflict, but they need not fall on a step.
        std::set<Hz> locks;
        for (std::uint64_t n = pick(0, 3); n > 0; --n)
            locks.insert(pick(lo, hi));
        for (Hz lock : locks) {
            args.push_back("--lock");
            args.push_back(std::to_string(lock) + "Hz");
        }
        const Outcome run = runImdplan(args);
        const Freqs lockList(locks.begin(), locks.end());
        // The model decides before the status is looked at, so both mistakes are caught:
        // conflicting locks that are accepted and sound locks that are refused.
        if (plain_model::conflict(lockList, rules)) {
            EXPECT_EQ(run.status, 2) << "case " << i << ": conflicting locks accepted";
            EXPECT_TRUE(run.out.empty());
            ++refused;
            continue;
        }
        ASSERT_EQ(run.status, 0) << "case " << i << ": " << run.err;
        const Freqs plan = jsonNumbers(run.out, "frequencies_hz");
        const auto conflict = plain_model::conflict(plan, rules);
        EXPECT_FALSE(conflict) << "case " << i << ": " << *conflict;
        for (Hz lock : locks)
            EXPECT_TRUE(std::binary_search(plan.begin(), plan.end(), lock)) << "case " << i;
        // Six orders include the ascending one, so the best of them cannot have fewer channels
        // than it.
        EXPECT_GE(plan.size(), jsonNumber(run.out, "ascending_channels")) << "case " << i;
        dropped += jsonNumber(run.out, "dropped_after_validation");
    }
    // The table must reach both the refusal and the drop after validation.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(dropped, 0u);
}

TEST(ImdplanProgress, DrawnOnlyWhenAskedAndClearedAtTheEnd) {
    const std::vector<std::string> args = {"plan", "--range", "470-480", "--orders", "8"};
    // The same arguments run with and without progress. The bar goes to standard error, so
    // standard output must be the same byte for byte.
    const Outcome quiet = runImdplan(args, false);
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
    const Outcome shown = runImdplan(args, true);
    EXPECT_NE(shown.err.find("searching ["), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("100%"), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.back(), '\r') << "the bar is wiped before the plan is printed";
    EXPECT_EQ(shown.out, quiet.out);
}

// ---------------------------------------------------------------------------
// Golden outputs: what each command prints, byte for byte. Run with
// IMDPLAN_UPDATE_GOLDEN=1 to write them anew after a deliberate change.

struct GoldenCase {
    // Names both the test and the file with the expected output, so a renamed row needs its file
    // renamed too.
    const char* name;
    std::vector<std::string> args;
    int status;
};

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, OutputIsUnchanged) {
    const GoldenCase& c = GetParam();
    const Outcome run = runImdplan(c.args);
    // Checked before the update branch, so a wrong exit status is reported even while the files
    // are being written.
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::filesystem::path file =
        std::filesystem::path(IMDPLAN_GOLDEN_DIR) / (std::string(c.name) + ".txt");
    // Being set is enough, whatever the value, so 0 also rewrites the files. Nothing is compared
    // in such a run.
    if (std::getenv("IMDPLAN_UPDATE_GOLDEN")) {
        std::ofstream(file, std::ios::binary) << run.out;
        return;
    }
    // Reading and writing are both binary, so line ends are compared as they are.
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file << " is missing";
    // The extra parentheses keep this from being read as a function declaration. The empty braces
    // are the end-of-stream iterator.
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(run.out, expected);
}

// Has to stand above the golden table, which copies it at start-up: objects in one source file are
// initialized in the order of their definitions.
const std::vector<std::string> kSmallUhf = {"plan",   "--range", "470-476",  "--exclude", "472-473",
                                            "--lock", "474.3",   "--orders", "16"};

// Takes its first list by value and extends that copy, so the shared base stays unchanged for the
// next row.
std::vector<std::string> with(std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Status 1 means the check found a conflict. The rental list fails under the default rules and
// passes with a width of 50k and the fifth-order kind alone. Rows that leave out options such as
// --orders or --seed depend on the defaults, so a changed default can change their files.
const GoldenCase kGoldenCases[] = {
    {"plan_text", kSmallUhf, 0},
    {"plan_csv", with(kSmallUhf, {"--format", "csv"}), 0},
    {"plan_json", with(kSmallUhf, {"--format", "json"}), 0},
    {"plan_count_json", with(kSmallUhf, {"--count", "5", "--format", "json"}), 0},
    {"plan_files_text",
     {"plan", "--candidates", "band-candidates.csv", "--exclude-file", "keep-clear.txt",
      "--lock-file", "house-system.txt", "--width", "100k"},
     0},
    {"plan_three_tx_json",
     {"plan", "--range", "470-472", "--kinds", "3tx3", "--guard-3tx3", "300k", "--format", "json"},
     0},
    {"plan_levels_text", {"plan", "--range", "606-614", "--levels"}, 0},
    {"plan_levels_csv", {"plan", "--range", "606-614", "--levels", "--format", "csv"}, 0},
    {"readme_plan_csv",
     {"plan",      "--range", "470-608",   "--step",  "25k",    "--exclude", "518-526",
      "--exclude", "542-550", "--exclude", "574-582", "--lock", "502.35",    "--lock",
      "531.4",     "--lock",  "563.125",   "--lock",  "596.8",  "--format",  "csv"},
     0},
    {"check_valid_text", {"check", "venue-list.txt"}, 0},
    {"check_valid_json", {"check", "venue-list.txt", "--format", "json"}, 0},
    {"check_conflict_text", {"check", "rental-list.csv"}, 1},
    {"check_all_text", {"check", "rental-list.csv", "--all"}, 1},
    {"check_all_csv", {"check", "rental-list.csv", "--all", "--format", "csv"}, 1},
    {"check_all_json", {"check", "rental-list.csv", "--all", "--format", "json"}, 1},
    {"check_narrow_width_text",
     {"check", "rental-list.csv", "--width", "50k", "--kinds", "2tx5"},
     0},
    {"products_text", {"products", "venue-list.txt"}, 0},
    {"products_csv", {"products", "venue-list.txt", "--kinds", "2tx3", "--format", "csv"}, 0},
    {"products_json", {"products", "venue-list.txt", "--format", "json"}, 0},
};

INSTANTIATE_TEST_SUITE_P(Imdplan, Golden, testing::ValuesIn(kGoldenCases),
                         caseName<Golden::ParamType>);

// ---------------------------------------------------------------------------
// Bad input: status 2, a message that says where, and nothing written.

struct BadInputCase {
    const char* name;
    std::vector<std::string> args; // "@" is replaced by the path of a file holding `content`
    const char* content;
    // Part of what standard error must hold, with the file and line or the option that is to
    // blame.
    const char* message;
};

class BadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, EndsWithStatusTwoAndWritesNothing) {
    const BadInputCase& c = GetParam();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("imdplan_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "input.txt").string();
    // The stream is a temporary, so it is written out and closed at the end of this statement,
    // before the command opens the file.
    std::ofstream(file, std::ios::binary) << c.content;
    std::vector<std::string> args = c.args;
    // The replacement applies when the whole argument is @. It is made in a copy because the row
    // itself is const.
    for (std::string& a : args)
        if (a == "@")
            a = file;
    const Outcome run = runImdplan(args);
    // Removed before the checks, so a failed expectation leaves nothing behind.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
}

// The limit of 10000000 candidates counts both ends and all ranges: 470-608 MHz in steps of 1 Hz
// gives 138000001. Two ranges of 6 MHz give 6000001 each, so the first passes and the message
// names the second. The whole spectrum would give 2^64, a count that no longer fits in 64 bits and
// would come out as 0 if simply added up. The locks 500 and 500.1 MHz lie exactly half a channel
// width apart, which still overlaps.
const BadInputCase kBadInputCases[] = {
    {"UnknownUnitInAFile", {"check", "@"}, "470.1\n\n470.2x\n", "input.txt:3: unknown unit 'x'"},
    {"LineThatIsNoNumber", {"check", "@"}, "470.1\nmic two\n", "input.txt:2: 'mic two' is not"},
    {"ListWithoutFrequencies", {"products", "@"}, "# to do\n", "input.txt: holds no frequency"},
    {"MissingFile", {"check", "/nonexistent/list.txt"}, "", "list.txt: cannot be opened"},
    {"FolderForAFile", {"check", "/"}, "", "/: is a folder"},
    {"EmptyRange", {"plan", "--range", "608-470"}, "", "--range: '608-470' is an empty range"},
    {"EmptyExcludedRange",
     {"plan", "--range", "470-608", "--exclude", "526-518"},
     "",
     "--exclude: '526-518' is an empty range"},
    {"RangeInACandidateFile",
     {"plan", "--candidates", "@"},
     "470.1\n518-526\n",
     "input.txt:2: '518-526' is a range"},
    {"BadLineInAnExcludeFile",
     {"plan", "--range", "470-608", "--exclude-file", "@"},
     "518-526\n526-5xx\n",
     "input.txt:2: unknown unit 'xx'"},
    {"LockOutsideEveryRange",
     {"plan", "--range", "470-608", "--lock", "800"},
     "",
     "--lock 800: 800.0000 MHz lies outside every range"},
    {"LockFileOutsideEveryRange",
     {"plan", "--range", "470-608", "--lock-file", "@"},
     "500\n# ok so far\n650\n",
     "input.txt:3: 650.0000 MHz lies outside every range"},
    {"LockOutsideTheCandidatesOfAFile",
     {"plan", "--candidates", "@", "--lock", "480"},
     "470\n471\n",
     "--lock 480: 480.0000 MHz lies outside every range (470.0000-471.0000 MHz)"},
    {"LocksInConflict",
     {"plan", "--range", "470-608", "--lock", "500", "--lock", "500.1"},
     "",
     "the locked frequencies conflict among themselves: channel overlap: 500.0000 MHz"},
    {"WidthOverflows",
     {"plan", "--range", "470-608", "--width", "18446744073709551616Hz"},
     "",
     "--width: '18446744073709551616Hz' is above the largest frequency"},
    {"GuardOverflows",
     {"check", "@", "--guard-2tx3", "99999999999G"},
     "470\n",
     "--guard-2tx3: '99999999999G' is above the largest frequency"},
    {"StepZero", {"plan", "--range", "470-608", "--step", "0"}, "", "--step: the step must be"},
    {"StepTooFine",
     {"plan", "--range", "470-608", "--step", "1Hz"},
     "",
     "more than 10000000 candidates"},
    {"WholeSpectrumInHertz",
     {"plan", "--range", "0Hz-18446744073709551615Hz", "--step", "1Hz"},
     "",
     "more than 10000000 candidates"},
    {"TooManyRangesTogether",
     {"plan", "--range", "0-6", "--range", "10-16", "--step", "1Hz"},
     "",
     "--range 10-16: more than 10000000 candidates"},
    {"UnknownKind",
     {"check", "@", "--kinds", "2tx3,im3"},
     "470\n",
     "--kinds: unknown product kind 'im3'"},
    {"NoneWithKinds", {"check", "@", "--kinds", "none,2tx3"}, "470\n", "'none' cannot be"},
    {"NoCandidates", {"plan", "--step", "25k"}, "", "give candidates with --range"},
    {"EverythingExcluded",
     {"plan", "--range", "470-471", "--exclude", "469-472"},
     "",
     "no candidate is left"},
    {"LevelsWithLocks",
     {"plan", "--range", "470-608", "--levels", "--lock", "500"},
     "",
     "--levels: --lock does not apply"},
    {"OrdersZero", {"plan", "--range", "470-608", "--orders", "0"}, "", "--orders"},
    {"UnknownFormat", {"check", "@", "--format", "xml"}, "470\n", "--format"},
    {"UnknownOption", {"plan", "--range", "470-608", "--frob"}, "", "--frob"},
    {"NoCommand", {}, "", "A subcommand is required"},
};

INSTANTIATE_TEST_SUITE_P(Imdplan, BadInput, testing::ValuesIn(kBadInputCases),
                         caseName<BadInput::ParamType>);

// ---------------------------------------------------------------------------
// The program itself: exit statuses as a shell sees them.

struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    // Opened as standard input of the program; an empty name means /dev/null.
    const char* stdinFile;
    int status;
    const char* outStart; // what standard output begins with; empty: nothing at all
};

// The numbers come from the header this test was built with, and the part in brackets from the
// library it has loaded. The program must report the same, so a program built against another
// header or running with another library fails here.
TEST(ImdplanVersion, NamesTheHeaderBuiltWithAndTheLibraryLoaded) {
    const Outcome run = spawnImdplan({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "imdplan " + std::to_string(IMD_VERSION_MAJOR) + "." +
                           std::to_string(IMD_VERSION_MINOR) + "." +
                           std::to_string(IMD_VERSION_PATCH) + " (libimd " + imd_version() + ")\n");
}

class ExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, OfTheProgram) {
    const StatusCase& c = GetParam();
    const Outcome run = spawnImdplan(c.args, c.stdinFile);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.outStart) {
        // Searching backwards from position 0 can match just at the start, so this tests what the
        // output begins with. The rest is left to the golden files.
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
    } else {
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // A successful run leaves standard error empty. For statuses 1 and 2 its text is not checked
    // here, merely shown when another check fails.
    if (c.status == 0) {
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
}

// A found conflict ends with 1 and still prints its report, while bad input ends with 2 and prints
// nothing on standard output. The lone dash makes check read standard input, which is why that row
// names a file for it. The first plan starts at 470.0000, the low end of its range.
const StatusCase kStatusCases[] = {
    {"PlanPrintsAList", {"plan", "--range", "470-472", "--format", "csv"}, "", 0, "470.0000\n"},
    {"CheckValid", {"check", "venue-list.txt"}, "", 0, "venue-list.txt: 5 transmitters"},
    {"CheckFromStandardInput",
     {"check", "-", "--format", "csv"},
     "venue-list.txt",
     0,
     "conflict,transmitter_mhz"},
    {"CheckConflict", {"check", "rental-list.csv"}, "", 1, "rental-list.csv: 5 transmitters"},
    {"BadInput", {"check", "no-such-list.txt"}, "", 2, ""},
    {"BadOption", {"plan", "--range"}, "", 2, ""},
    {"Help", {"--help"}, "", 0, "imdplan: plans"},
    {"CommandHelp", {"check", "--help"}, "", 0, "check a list made elsewhere"},
};

INSTANTIATE_TEST_SUITE_P(Imdplan, ExitStatus, testing::ValuesIn(kStatusCases),
                         caseName<ExitStatus::ParamType>);

} // namespace
