// The C interface of libimd as a caller sees it: worked examples, the rules
// for products, guards and widths, null arguments and empty arrays, required
// transmitters, the progress callback, ranking, validation and the planner.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <imd.h>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Freqs = std::vector<std::uint64_t>;

// The top of the frequency range. The tests use it as a width or guard that reaches as far as
// possible, and as the edge near which sums of frequencies overflow.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A non-null pointer for empty lists: a null list means "no list" to the library.
const std::uint64_t* listPtr(const Freqs& list) {
    // Static, so the returned address stays valid after the call. The caller passes the list's
    // size of 0 along with it.
    static const std::uint64_t none = 0;
    // data() of an empty vector may be null, which would turn an empty list into a missing one, so
    // the empty case gets its own address.
    return list.empty() ? &none : list.data();
}

// Ties the record to the library's own release function. unique_ptr skips the deleter for a null
// pointer, so a search that returns null needs no special handling.
struct ResultDeleter {
    void operator()(ImdFreeTxs* r) const { imd_free_txs_free(r); }
};
using Result = std::unique_ptr<ImdFreeTxs, ResultDeleter>;

// The planner's record has its own release function, so it needs a deleter separate from that of a
// search record.
struct PlanDeleter {
    void operator()(SmartImdFreeTxs* r) const { smart_imd_free_txs_free(r); }
};
using Plan = std::unique_ptr<SmartImdFreeTxs, PlanDeleter>;

// The caller owns the record. The candidates are passed in list order, which matters because a
// candidate is tested against the transmitters accepted before it.
Result search(const Freqs& candidates, std::uint64_t width, ImdParams params) {
    return Result(imd_free_txs_calculate(listPtr(candidates), candidates.size(), width, params));
}

// Candidates come first in the argument list, but in the result the required transmitters stand
// ahead of the accepted candidates. Both lists go through listPtr, since a null pointer for either
// makes the call return null.
Result searchWithRequired(const Freqs& candidates, const Freqs& required, std::uint64_t width,
                          ImdParams params) {
    return Result(imd_free_txs_calculate_with_required_txs(
        listPtr(candidates), candidates.size(), listPtr(required), required.size(), width, params));
}

Freqs copy(TxSlice s) {
    // An empty array carries the address 8, which points to no object, so the pointer is used only
    // when there is something to read. Copying does not release the array; that stays with the
    // caller where the array has to be released.
    return s.len == 0 ? Freqs{} : Freqs(s.ptr, s.ptr + s.len);
}

// The transmitters in the order they were placed. The slice belongs to the record and is not
// released here, unlike the product listings; the copy stays usable after a temporary record is
// gone.
Freqs txs(const Result& r) {
    return copy(imd_free_txs_txs(r.get()));
}

// A listing as a sorted list, released with products_free.
Freqs sortedListing(TxSlice s) {
    // The copy has to be taken before the release on the next line, after which s.ptr is dangling.
    Freqs values = copy(s);
    products_free(s.ptr, s.len);
    // Sorting lets the tests compare products as sets, without relying on the order in which the
    // library lists them.
    std::sort(values.begin(), values.end());
    return values;
}

// The library hands out a new array per call, which sortedListing releases, so this can be called
// repeatedly on the same record. The same holds for the two helpers below.
Freqs fifthProducts(const Result& r) {
    return sortedListing(imd_free_txs_two_tx_fifth_order_products(r.get()));
}
Freqs thirdProducts(const Result& r) {
    return sortedListing(imd_free_txs_two_tx_third_order_products(r.get()));
}
Freqs threeTxProducts(const Result& r) {
    return sortedListing(imd_free_txs_three_tx_third_order_products(r.get()));
}

// An existing but empty array has length 0 and the address 8. This sets it apart from the null
// pointer that comes back for a null record.
bool isEmptyArray(TxSlice s) {
    return s.len == 0 && reinterpret_cast<std::uintptr_t>(s.ptr) == 8;
}

// --- Version --------------------------------------------------------------

TEST(Version, LibraryReportsTheVersionOfItsHeader) {
    const std::string expected = std::to_string(IMD_VERSION_MAJOR) + "." +
                                 std::to_string(IMD_VERSION_MINOR) + "." +
                                 std::to_string(IMD_VERSION_PATCH);
    ASSERT_NE(imd_version(), nullptr);
    EXPECT_EQ(std::string(imd_version()), expected);
    // Compares the two pointers, not the text: both calls must return the same address.
    EXPECT_EQ(imd_version(), imd_version()) << "one static string, never released";
}

// --- Search ---------------------------------------------------------------

TEST(Search, WorkedExampleTwoTransmitterThirdOrder) {
    // Half the width is 10, so 105 (5 away from 100) and 110 (exactly 10 away) are refused. 130 is
    // accepted and forms 2*100 - 130 = 70 and 2*130 - 100 = 160. Candidate 160 lies on that
    // product and is refused, while 200 is 40 away from it and stays.
    const Result r = search({100, 105, 110, 130, 160, 200}, 20, ImdParams{3, 10, 0, 0});
    EXPECT_EQ(txs(r), (Freqs{100, 130, 200}));
    // 70 and 160 come from 100 and 130; 200 adds 0 and 300 with 100, and 60 and 270 with 130. The
    // refused candidates leave no products behind.
    EXPECT_EQ(thirdProducts(r), (Freqs{0, 60, 70, 160, 270, 300}));
    // Kind 3 forms only two-transmitter third-order products, so the other two sets stay empty.
    EXPECT_EQ(fifthProducts(r), Freqs{});
    EXPECT_EQ(threeTxProducts(r), Freqs{});
}

// Guards the order of testing: the triple forms 0, 200 and 400. Against the earlier transmitters
// 100 and 300 the nearest distance is 100, well beyond the guard of 10, so the candidate 200 is
// accepted.
TEST(Search, ThreeTransmitterProductOnTheCandidateItselfIsNotTested) {
    // 100 + 300 - 200 lies on 200, but new products are compared only with
    // the transmitters accepted before the candidate.
    const Result r = search({100, 300, 200}, 2, ImdParams{1, 10, 0, 0});
    EXPECT_EQ(txs(r), (Freqs{100, 300, 200}));
    EXPECT_EQ(threeTxProducts(r), (Freqs{0, 200, 400}));
    // The header's example: validation, which compares every product with
    // every transmitter, refuses the search result.
    const Freqs list = txs(r);
    const ImdValidation v =
        validate_imd_free_txs(list.data(), list.size(), 2, ImdParams{1, 10, 0, 0});
    EXPECT_EQ(v.code, IMD_THREE_TX_THIRD_ORDER_PRODUCT);
    // For a product conflict, tx is the transmitter that was hit and other is the value of the
    // product, here both 200.
    EXPECT_EQ(v.tx, 200u);
    EXPECT_EQ(v.other, 200u);
}

// No candidates is a valid search: it returns a real record whose arrays are empty, not a null
// pointer. Null is kept for missing arguments.
TEST(Search, NoCandidatesGiveAnEmptyRecord) {
    const Result r = search({}, 20, ImdParams{6, 1, 1, 1});
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(isEmptyArray(imd_free_txs_txs(r.get())));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(imd_free_txs_txs_ptr(r.get())), 8u);
    EXPECT_EQ(imd_free_txs_txs_len(r.get()), 0u);
    EXPECT_TRUE(isEmptyArray(imd_free_txs_two_tx_fifth_order_products(r.get())));
    EXPECT_TRUE(isEmptyArray(imd_free_txs_two_tx_third_order_products(r.get())));
    EXPECT_TRUE(isEmptyArray(imd_free_txs_three_tx_third_order_products(r.get())));
    EXPECT_TRUE(isEmptyArray(imd_free_txs_ranked_txs(r.get())));
    std::uint64_t* ranked = imd_free_txs_ranked_txs_ptr(r.get());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ranked), 8u);
    // The release function must also accept the address 8 of an empty array, with its length of 0.
    ranked_txs_ptr_free(ranked, 0);
}

// Widths 0 and 1 both halve to 0, and a distance of 0 still counts as a conflict, so the repeats
// of 7 go. 9 is 2 away, beyond the half width of 1 at width 2. Kind 7 switches the products off,
// leaving only the channel rule to decide.
TEST(Search, RepeatedCandidateIsRejectedWhateverTheWidth) {
    for (std::uint64_t width : {0ull, 1ull, 2ull}) {
        EXPECT_EQ(txs(search({7, 7, 9, 7}, width, ImdParams{7, 0, 0, 0})), (Freqs{7, 9})) << width;
    }
}

// Two independent runs on the same input must agree. The transmitters are compared in their order,
// the products as sorted lists.
TEST(Search, SameInputGivesSameListAndProducts) {
    const Freqs candidates{500, 520, 545, 560, 610, 700, 730, 790, 800, 845, 900, 1000};
    const ImdParams params{6, 3, 2, 4};
    const Result a = search(candidates, 10, params);
    const Result b = search(candidates, 10, params);
    EXPECT_EQ(txs(a), txs(b));
    EXPECT_EQ(fifthProducts(a), fifthProducts(b));
    EXPECT_EQ(thirdProducts(a), thirdProducts(b));
    EXPECT_EQ(threeTxProducts(a), threeTxProducts(b));
}

// Channel rule: conflict when the distance is at most width / 2, rounded down.
struct WidthCase {
    const char* name;
    std::uint64_t width;
    // Distance of the second transmitter from the first, which stands at 1000.
    std::uint64_t distance;
    bool conflict;
};

class ChannelWidth : public ::testing::TestWithParam<WidthCase> {};

// Checks the channel rule in both search and validation, so that the two cannot drift apart. Kind
// 7 forms no products, and a conflict therefore leaves exactly one accepted transmitter.
TEST_P(ChannelWidth, SecondTransmitterAcceptedOnlyBeyondHalfTheWidth) {
    const WidthCase& c = GetParam();
    const Freqs candidates{1000, 1000 + c.distance};
    const Result r = search(candidates, c.width, ImdParams{7, 0, 0, 0});
    EXPECT_EQ(txs(r).size(), c.conflict ? 1u : 2u);
    const ImdValidation v =
        validate_imd_free_txs(candidates.data(), 2, c.width, ImdParams{7, 0, 0, 0});
    EXPECT_EQ(v.code, c.conflict ? IMD_CHANNEL_OVERLAP : IMD_VALID);
}

// The rows sit on both sides of the limit. Width 5 halves to 2, so distance 2 conflicts and 3 does
// not; width 101 halves to 50, so it behaves like width 100. The last row puts the second
// transmitter at kMax / 2 and must conflict without overflow.
INSTANTIATE_TEST_SUITE_P(Library, ChannelWidth,
                         ::testing::ValuesIn(std::vector<WidthCase>{
                             {"Width0Equal", 0, 0, true},
                             {"Width0Apart1", 0, 1, false},
                             {"Width1Apart1", 1, 1, false},
                             {"Width2Apart1", 2, 1, true},
                             {"Width5Apart2", 5, 2, true},
                             {"Width5Apart3", 5, 3, false},
                             {"Width100Apart50", 100, 50, true},
                             {"Width100Apart51", 100, 51, false},
                             {"Width101Apart50", 101, 50, true},
                             {"Width101Apart51", 101, 51, false},
                             {"WidthMaxApartHalf", kMax, kMax / 2 - 1000, true},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// Which product kinds each kind value enables, seen in the sets that
// required transmitters (placed without tests) leave behind.
struct KindCase {
    std::uint32_t kind;
    bool fifth;
    bool threeTx;
    bool third;
};

class KindTable : public ::testing::TestWithParam<KindCase> {};

// The required transmitters stay whatever the guards say, so a set is empty only when its kind is
// off. With 1000, 1300 and 1700 there is something to find for each kind: 2*1000 - 1300 = 700,
// 3*1000 - 2*1300 = 400 and 1000 + 1300 - 1700 = 600.
TEST_P(KindTable, EnablesExactlyItsProductKinds) {
    const KindCase& c = GetParam();
    const Result r = searchWithRequired({}, {1000, 1300, 1700}, 0, ImdParams{c.kind, 5, 5, 5});
    EXPECT_EQ(fifthProducts(r).empty(), !c.fifth);
    EXPECT_EQ(threeTxProducts(r).empty(), !c.threeTx);
    EXPECT_EQ(thirdProducts(r).empty(), !c.third);
}

// Kinds 0 to 6 cover the seven non-empty combinations of the three product kinds. From 7 up to the
// largest 32-bit value nothing is enabled, and such a value is accepted, not refused.
INSTANTIATE_TEST_SUITE_P(Library, KindTable,
                         ::testing::ValuesIn(std::vector<KindCase>{
                             {0, true, false, false},
                             {1, false, true, false},
                             {2, true, true, false},
                             {3, false, false, true},
                             {4, true, false, true},
                             {5, false, true, true},
                             {6, true, true, true},
                             {7, false, false, false},
                             {8, false, false, false},
                             {0xFFFFFFFFu, false, false, false},
                         }),
                         [](const auto& row) { return "Kind" + std::to_string(row.param.kind); });

// Guards are dealt to the enabled kinds in the order fifth order,
// three-transmitter third order, two-transmitter third order. Each row makes
// exactly one kind's guard decide over the last candidate.
struct GuardCase {
    const char* name;
    // The kind, followed by guards 1, 2 and 3. Which product kind a guard applies to depends on
    // the kind value: the two-transmitter third order takes guard 1 for kind 3, guard 2 for kinds
    // 4 and 5, and guard 3 for kind 6.
    ImdParams params;
    Freqs candidates;
    Freqs expected;
};

class GuardOrder : public ::testing::TestWithParam<GuardCase> {};

// The last candidate lies 4 or 3 from one product, for example 1604 from 1600 or 893 from 890. A
// guard of 5 on the right kind refuses it and a guard of 0 lets it through, so the outcome shows
// which guard was used. Width 0 keeps the channel rule out of it.
TEST_P(GuardOrder, EachKindTakesItsGuard) {
    const GuardCase& c = GetParam();
    EXPECT_EQ(txs(search(c.candidates, 0, c.params)), c.expected);
}

// 1000 and 1300 form third-order 700 and 1600 and fifth-order 400 and 1900;
// 1000, 1300 and 1410 form three-transmitter 890, 1110 and 1710.
INSTANTIATE_TEST_SUITE_P(
    Library, GuardOrder,
    ::testing::ValuesIn(std::vector<GuardCase>{
        {"Kind4ThirdTakesGuard2", {4, 0, 5, 0}, {1000, 1300, 1604}, {1000, 1300}},
        {"Kind4FifthTakesGuard1", {4, 5, 0, 0}, {1000, 1300, 1604}, {1000, 1300, 1604}},
        {"Kind4FifthGuard1Hits", {4, 5, 0, 0}, {1000, 1300, 1896}, {1000, 1300}},
        {"Kind5ThirdTakesGuard2", {5, 0, 5, 0}, {1000, 1300, 1604}, {1000, 1300}},
        {"Kind6ThirdTakesGuard3", {6, 0, 0, 5}, {1000, 1300, 1604}, {1000, 1300}},
        {"Kind6AllGuardsZero", {6, 0, 0, 0}, {1000, 1300, 1604}, {1000, 1300, 1604}},
        {"Kind6ThreeTxTakesGuard2", {6, 0, 5, 0}, {1000, 1300, 1410, 893}, {1000, 1300, 1410}},
        {"Kind6Guards1And3NotThreeTx",
         {6, 5, 0, 5},
         {1000, 1300, 1410, 893},
         {1000, 1300, 1410, 893}},
        {"Kind2ThreeTxTakesGuard2", {2, 0, 5, 0}, {1000, 1300, 1410, 893}, {1000, 1300, 1410}},
        {"Kind2Guard1IsFifth", {2, 5, 0, 0}, {1000, 1300, 1410, 893}, {1000, 1300, 1410, 893}},
        {"Kind3UnusedGuardsIgnored", {3, 0, kMax, kMax}, {1000, 1300, 1604}, {1000, 1300, 1604}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A negative product is dropped on its own and does not take its partner with it: 2*300 - 100 =
// 500 and 3*300 - 2*100 = 700 remain.
TEST(Products, PairWithANegativeProductKeepsTheOther) {
    // (100, 300): 2*100 - 300 and 3*100 - 2*300 are negative.
    for (const Freqs& order : {Freqs{100, 300}, Freqs{300, 100}}) {
        // Passing the pair as required transmitters places both without tests, so the product sets
        // can be examined alone. Both orders must give the same sets.
        const Result r = searchWithRequired({}, order, 0, ImdParams{4, 0, 0, 0});
        EXPECT_EQ(thirdProducts(r), Freqs{500});
        EXPECT_EQ(fifthProducts(r), Freqs{700});
    }
}

// Subtracting each member in turn gives 100 + 200 - 300 = 0, 100 + 300 - 200 = 200 and 200 + 300 -
// 100 = 400. Zero counts as a product; only values below zero are left out. The order of the list
// must not matter.
TEST(Products, TripleGivesAllThreeIncludingZero) {
    const Result r = searchWithRequired({}, {200, 100, 300}, 0, ImdParams{1, 0, 0, 0});
    EXPECT_EQ(threeTxProducts(r), (Freqs{0, 200, 400}));
}

TEST(Products, PairNearTheTopFormsNothing) {
    // 2 * 2^63 and 3 * 2^63 overflow; 2 * 1 - 2^63 and 3 * 1 - 2 * 2^63 are negative.
    const Result r = searchWithRequired({}, {1ull << 63, 1}, 0, ImdParams{6, 0, 0, 0});
    EXPECT_EQ(fifthProducts(r), Freqs{});
    // 2 * 2^63 - 1 would itself fit in 64 bits, but its first term does not, and the product then
    // counts as absent. A wider intermediate type in the library would change this result.
    EXPECT_EQ(thirdProducts(r), Freqs{});
    // Nothing can hit, even under the widest guard.
    EXPECT_EQ(txs(search({1, 1ull << 63}, 0, ImdParams{6, kMax, kMax, kMax})),
              (Freqs{1, 1ull << 63}));
}

// Some of these products would fit: a + c - b is kMax - 30, and so is 2*b - a. They are still
// absent because the sum or multiple formed before the subtraction exceeds 64 bits.
TEST(Products, SumsAboveTheTopAreAbsent) {
    const std::uint64_t a = kMax - 10;
    const std::uint64_t b = kMax - 20;
    const std::uint64_t c = kMax - 40;
    const Result r = searchWithRequired({}, {a, b, c}, 0, ImdParams{6, 0, 0, 0});
    EXPECT_EQ(threeTxProducts(r), Freqs{});
    EXPECT_EQ(fifthProducts(r), Freqs{});
    EXPECT_EQ(thirdProducts(r), Freqs{});
}

// A product at 0 is tested like any other, and a distance equal to the guard is a hit. Candidate 6
// also forms 2*100 - 6 = 194, which is 6 from 200 and so just clear of the guard.
TEST(Products, ProductZeroHitsUpToTheGuard) {
    // 2*100 - 200 = 0: with guard 5 a candidate at 5 is hit, one at 6 is not.
    EXPECT_EQ(txs(searchWithRequired({5}, {100, 200}, 0, ImdParams{3, 5, 0, 0})),
              (Freqs{100, 200}));
    EXPECT_EQ(txs(searchWithRequired({6}, {100, 200}, 0, ImdParams{3, 5, 0, 0})),
              (Freqs{100, 200, 6}));
}

// The limit is inclusive: 2*130 - 100 = 160 is at distance 0 from the candidate 160, which is
// refused under guard 0. 161 is 1 away from 160, and its own product 2*130 - 161 = 99 is 1 away
// from 100, so it stays.
TEST(Products, GuardZeroStillRejectsACoincidence) {
    EXPECT_EQ(txs(search({100, 130, 160}, 0, ImdParams{3, 0, 0, 0})), (Freqs{100, 130}));
    EXPECT_EQ(txs(search({100, 130, 161}, 0, ImdParams{3, 0, 0, 0})), (Freqs{100, 130, 161}));
}

// With the guard at kMax a single product is enough for a refusal. 300 forms 2*300 - 100 = 500
// with 100 and is refused, and the later candidates fail the same way against 100.
TEST(Products, WidestGuardRejectsAnyCandidateWithAProduct) {
    EXPECT_EQ(txs(search({100, 300, 1000, 5000}, 0, ImdParams{3, kMax, 0, 0})), Freqs{100});
}

TEST(Products, MirrorOfAFifthOrderProductBelowZeroIsNotTested) {
    // t = 100, f = 1000: 3t - 2f cannot be formed; 3f - 2t = 2800 lies 1800
    // from f, but only its distance (2700) to the transmitter 100 is tested.
    EXPECT_EQ(txs(search({100, 1000}, 0, ImdParams{0, 2000, 0, 0})), (Freqs{100, 1000}));
    // 2800 - 100 = 2700 equals the guard, so the hit is on the transmitter 100 and the candidate
    // is refused.
    EXPECT_EQ(txs(search({100, 1000}, 0, ImdParams{0, 2700, 0, 0})), Freqs{100});
}

// --- Required transmitters -------------------------------------------------

TEST(Required, CandidatesAreTestedAgainstRequiredProducts) {
    const Result r = searchWithRequired({160, 200}, {100, 130}, 20, ImdParams{3, 10, 0, 0});
    EXPECT_EQ(txs(r), (Freqs{100, 130, 200}));
}

// 105 is 5 from 100 with a half width of 10, yet both required transmitters stay and keep their
// order.
TEST(Required, ConflictingRequiredTransmittersAllStay) {
    EXPECT_EQ(txs(searchWithRequired({}, {100, 105}, 20, ImdParams{3, 10, 0, 0})),
              (Freqs{100, 105}));
    // Candidates are still tested against required transmitters: the repeated 100 is dropped, and
    // 300 follows the required list.
    EXPECT_EQ(txs(searchWithRequired({100, 300}, {100}, 0, ImdParams{7, 0, 0, 0})),
              (Freqs{100, 300}));
}

// The repeat keeps its place in the list but adds no products. Pairing the two 1000s would give
// 2*1000 - 1000 = 1000, and a triple with 1300 would give 1300; neither is in the sets of the list
// without the repeat.
TEST(Required, RepeatedRequiredTransmitterIsListedTwiceWithTheSameProducts) {
    const ImdParams params{6, 1, 1, 1};
    const Result once = searchWithRequired({}, {1000, 1300, 1700}, 0, params);
    const Result twice = searchWithRequired({}, {1000, 1300, 1000, 1700}, 0, params);
    EXPECT_EQ(txs(twice), (Freqs{1000, 1300, 1000, 1700}));
    EXPECT_EQ(fifthProducts(twice), fifthProducts(once));
    EXPECT_EQ(thirdProducts(twice), thirdProducts(once));
    EXPECT_EQ(threeTxProducts(twice), threeTxProducts(once));
}

// The required list is empty but not null; a null pointer here would give no record at all.
TEST(Required, NoRequiredIsThePlainSearch) {
    const Freqs candidates{500, 520, 545, 560, 610, 700, 730, 790, 800, 845, 900, 1000};
    const ImdParams params{6, 3, 2, 4};
    EXPECT_EQ(txs(searchWithRequired(candidates, {}, 10, params)),
              txs(search(candidates, 10, params)));
}

// --- Progress callback -------------------------------------------------------

struct Call {
    std::uint64_t candidate;
    // Position in the candidate array, counted from 0.
    std::uint64_t index;
};

// userData must point to a vector of Call that lives until the search returns. The library hands
// the pointer through unchanged.
void record(std::uint64_t candidate, std::uint64_t index, void* userData) {
    static_cast<std::vector<Call>*>(userData)->push_back({candidate, index});
}

// The second and third candidates repeat the first and are refused, yet all three are reported.
// The index, not the frequency, tells them apart.
TEST(Progress, EveryCandidateIsReportedInOrderBeforeItsTest) {
    std::vector<Call> calls;
    const Freqs candidates{100, 100, 100};
    const Result r(imd_free_txs_calculate_with_cb(candidates.data(), 3, 20, record, &calls,
                                                  ImdParams{3, 1, 0, 0}));
    EXPECT_EQ(txs(r), Freqs{100});
    ASSERT_EQ(calls.size(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].candidate, 100u);
        EXPECT_EQ(calls[i].index, i);
    }
}

TEST(Progress, SameResultAsThePlainSearchWithOrWithoutCallback) {
    const Freqs candidates{100, 105, 110, 130, 160, 200};
    const ImdParams params{3, 10, 0, 0};
    std::vector<Call> calls;
    const Result withCb(
        imd_free_txs_calculate_with_cb(candidates.data(), 6, 20, record, &calls, params));
    // A null callback is allowed and means no reports; the search itself has to come out the same.
    const Result withoutCb(
        imd_free_txs_calculate_with_cb(candidates.data(), 6, 20, nullptr, nullptr, params));
    EXPECT_EQ(calls.size(), 6u);
    EXPECT_EQ(txs(withCb), (Freqs{100, 130, 200}));
    EXPECT_EQ(txs(withoutCb), (Freqs{100, 130, 200}));
    EXPECT_EQ(thirdProducts(withCb), thirdProducts(withoutCb));

    // The vector still holds the six earlier calls, so it is emptied before checking that a search
    // over no candidates reports nothing.
    calls.clear();
    const Result empty(
        imd_free_txs_calculate_with_cb(candidates.data(), 0, 20, record, &calls, params));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(imd_free_txs_txs_len(empty.get()), 0u);
}

// --- Null arguments and arrays ------------------------------------------------

TEST(Boundary, NullArgumentsGiveNullZeroOrNothing) {
    const std::uint64_t one = 100;
    const ImdParams params{6, 1, 1, 1};
    // A null candidate list gives a null record, even with a length other than 0.
    EXPECT_EQ(imd_free_txs_calculate(nullptr, 5, 20, params), nullptr);
    EXPECT_EQ(imd_free_txs_calculate_with_cb(nullptr, 5, 20, record, nullptr, params), nullptr);
    // Both lists of this function have to be non-null. A length of 0 does not excuse a null
    // pointer on either side.
    EXPECT_EQ(imd_free_txs_calculate_with_required_txs(nullptr, 0, &one, 1, 20, params), nullptr);
    EXPECT_EQ(imd_free_txs_calculate_with_required_txs(&one, 1, nullptr, 0, 20, params), nullptr);
    EXPECT_EQ(smart_imd_free_txs_calculate(nullptr, 3, 20), nullptr);

    // Slices of a null record are null with length 0, which differs from the address 8 of an empty
    // array in a real record.
    for (TxSlice s :
         {imd_free_txs_txs(nullptr), imd_free_txs_two_tx_fifth_order_products(nullptr),
          imd_free_txs_two_tx_third_order_products(nullptr),
          imd_free_txs_three_tx_third_order_products(nullptr), imd_free_txs_ranked_txs(nullptr),
          smart_imd_free_txs_ranked_lenient_txs(nullptr),
          smart_imd_free_txs_ranked_moderate_txs(nullptr),
          smart_imd_free_txs_ranked_strictest_txs(nullptr)}) {
        EXPECT_EQ(s.ptr, nullptr);
        EXPECT_EQ(s.len, 0u);
    }
    EXPECT_EQ(imd_free_txs_txs_ptr(nullptr), nullptr);
    EXPECT_EQ(imd_free_txs_txs_len(nullptr), 0u);
    EXPECT_EQ(imd_free_txs_ranked_txs_ptr(nullptr), nullptr);
    EXPECT_EQ(smart_imd_free_txs_ranked_lenient_txs_ptr(nullptr), nullptr);
    EXPECT_EQ(smart_imd_free_txs_ranked_moderate_txs_ptr(nullptr), nullptr);
    EXPECT_EQ(smart_imd_free_txs_ranked_strictest_txs_ptr(nullptr), nullptr);
    EXPECT_EQ(smart_imd_free_txs_ranked_lenient_txs_len(nullptr), 0u);
    EXPECT_EQ(smart_imd_free_txs_ranked_moderate_txs_len(nullptr), 0u);
    EXPECT_EQ(smart_imd_free_txs_ranked_strictest_txs_len(nullptr), 0u);

    // This function returns a bare code and has no way to report a missing list, so null comes
    // back as valid.
    EXPECT_EQ(validate_simple_imd_free_txs(nullptr, 5, 20, params), IMD_VALID);

    imd_free_txs_free(nullptr);
    smart_imd_free_txs_free(nullptr);
    // The release functions ignore a null pointer whatever length comes with it.
    products_free(nullptr, 3);
    ranked_txs_free(nullptr, 3);
    ranked_txs_ptr_free(nullptr, 3);
    // Empty arrays carry the address 8, so callers may pass them to a release function as they
    // would any other array. Nothing may be freed for them.
    products_free(reinterpret_cast<std::uint64_t*>(std::uintptr_t{8}), 0);
    ranked_txs_free(reinterpret_cast<std::uint64_t*>(std::uintptr_t{8}), 0);
    ranked_txs_ptr_free(reinterpret_cast<std::uint64_t*>(std::uintptr_t{8}), 0);
}

TEST(Boundary, ListingsAreIndependentExactCopies) {
    Result r = search({1000, 1300, 1700, 2600}, 0, ImdParams{3, 0, 0, 0});
    ASSERT_EQ(txs(r).size(), 4u);
    const TxSlice first = imd_free_txs_two_tx_third_order_products(r.get());
    const TxSlice second = imd_free_txs_two_tx_third_order_products(r.get());
    // Two listings of the same set are separate arrays with equal contents in equal order, so both
    // have to be released.
    EXPECT_NE(first.ptr, second.ptr);
    EXPECT_EQ(copy(first), copy(second));
    // The ranking must be taken while the record still exists; the array itself belongs to the
    // caller.
    const TxSlice ranked = imd_free_txs_ranked_txs(r.get());
    r.reset(); // arrays outlive their record
    Freqs values = copy(first);
    std::sort(values.begin(), values.end());
    // After sorting, equal values stand side by side, so finding no equal neighbours proves that
    // the listing has no duplicates.
    EXPECT_TRUE(std::adjacent_find(values.begin(), values.end()) == values.end());
    EXPECT_EQ(copy(ranked).size(), 4u);
    products_free(first.ptr, first.len);
    ranked_txs_free(second.ptr, second.len); // the same function under its second name
    products_free(ranked.ptr, ranked.len);
#if defined(__ELF__)
    // Checked only on ELF platforms, where both names must resolve to one and the same address.
    EXPECT_EQ(reinterpret_cast<void*>(&products_free), reinterpret_cast<void*>(&ranked_txs_free));
#endif
}

// --- Ranking ---------------------------------------------------------------------

TEST(Ranking, WithoutProductsTheListOrderStays) {
    // Deliberately unsorted, so that a ranking which fell back to frequency order would be
    // noticed. Kind 7 forms no products and leaves nothing to rank by.
    const Freqs candidates{5000, 1000, 3000, 2000};
    const Result r = search(candidates, 0, ImdParams{7, 0, 0, 0});
    const TxSlice ranked = imd_free_txs_ranked_txs(r.get());
    EXPECT_EQ(copy(ranked), candidates);
    ranked_txs_free(ranked.ptr, ranked.len);

    std::uint64_t* ptr = imd_free_txs_ranked_txs_ptr(r.get());
    // The pointer form of the ranking carries no length. It has as many entries as the record has
    // transmitters, so the length is taken from there, and the release below needs the same
    // number.
    EXPECT_EQ(Freqs(ptr, ptr + imd_free_txs_txs_len(r.get())), candidates);
    ranked_txs_ptr_free(ptr, imd_free_txs_txs_len(r.get()));

    // Here the kind enables all products, but a single transmitter has no partner to form one
    // with.
    const Result single = search({4242}, 0, ImdParams{6, 0, 0, 0});
    const TxSlice one = imd_free_txs_ranked_txs(single.get());
    EXPECT_EQ(copy(one), Freqs{4242});
    ranked_txs_free(one.ptr, one.len);
}

TEST(Ranking, TransmitterNearerToProductsComesLater) {
    // Third-order products of 100 MHz and 101 MHz: 99 MHz and 102 MHz, 1 MHz
    // from either; 110 MHz is 8 MHz from both, so it has no exposure.
    const std::uint64_t mhz = 1000000;
    const Result r =
        searchWithRequired({}, {100 * mhz, 101 * mhz, 110 * mhz}, 0, ImdParams{3, 0, 0, 0});
    const TxSlice ranked = imd_free_txs_ranked_txs(r.get());
    ASSERT_EQ(ranked.len, 3u);
    // 110 MHz stands last in the input, so it reaches the front only through the ranking. The
    // order of the other two, which lie equally close to their nearest products, is left open.
    EXPECT_EQ(ranked.ptr[0], 110 * mhz);
    ranked_txs_free(ranked.ptr, ranked.len);
}

// --- Validation ----------------------------------------------------------------

struct ValidationCase {
    const char* name;
    // The list is checked as it stands, without a search, so it may hold conflicts that a search
    // would have refused.
    Freqs txs;
    std::uint64_t width;
    ImdParams params;
    // The expected code. Rows that break several rules fix the order of the checks: overlap first,
    // then fifth order, two-transmitter third order and three-transmitter third order.
    std::uint32_t code;
    // For an overlap, other is the second transmitter; otherwise it is the product's value.
    // Several pairs are listed where more than one hit of the same kind exists: in 100, 130, 165
    // with guard 5, the product 160 is 5 from 165 and 2*130 - 165 = 95 is 5 from 100.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> allowed; // (tx, other); empty: not checked
};

class Validation : public ::testing::TestWithParam<ValidationCase> {};

// The simple function must return the same code as the full one. The reported pair is checked only
// for rows that list allowed pairs, and one of them is enough.
TEST_P(Validation, ReportsTheFirstConflict) {
    const ValidationCase& c = GetParam();
    const ImdValidation v = validate_imd_free_txs(listPtr(c.txs), c.txs.size(), c.width, c.params);
    EXPECT_EQ(v.code, c.code);
    EXPECT_EQ(validate_simple_imd_free_txs(listPtr(c.txs), c.txs.size(), c.width, c.params),
              c.code);
    if (!c.allowed.empty()) {
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), std::make_pair(v.tx, v.other)),
                  c.allowed.end())
            << "tx " << v.tx << " other " << v.other;
    }
}

// f = 1000, s = 100: f, f + 2s, f + s.
INSTANTIATE_TEST_SUITE_P(
    Library, Validation,
    ::testing::ValuesIn(std::vector<ValidationCase>{
        {"Empty", {}, 20, {6, kMax, kMax, kMax}, IMD_VALID, {}},
        {"Single", {5}, kMax, {6, kMax, kMax, kMax}, IMD_VALID, {}},
        {"SameFrequencyTwice", {7, 7}, 0, {7, 0, 0, 0}, IMD_CHANNEL_OVERLAP, {{7, 7}}},
        {"FirstOverlappingPairInListOrder",
         {100, 300, 310, 105},
         20,
         {7, 0, 0, 0},
         IMD_CHANNEL_OVERLAP,
         {{100, 105}}},
        {"OverlapBeforeProducts",
         {100, 130, 160, 161},
         2,
         {3, 0, 0, 0},
         IMD_CHANNEL_OVERLAP,
         {{160, 161}}},
        {"ThreeTxProductOnTheMiddle",
         {1000, 1200, 1100},
         20,
         {1, 50, 0, 0},
         IMD_THREE_TX_THIRD_ORDER_PRODUCT,
         {{1100, 1100}}},
        {"TwoTxThirdBeforeThreeTx",
         {1000, 1200, 1100},
         20,
         {6, 50, 0, 0},
         IMD_TWO_TX_THIRD_ORDER_PRODUCT,
         {{1200, 1200}, {1000, 1000}}},
        {"FifthOrderFirst",
         {1000, 1300, 1900},
         0,
         {6, 0, 0, 0},
         IMD_TWO_TX_FIFTH_ORDER_PRODUCT,
         {{1900, 1900}}},
        {"GuardZeroRejectsCoincidence",
         {100, 130, 160},
         0,
         {3, 0, 0, 0},
         IMD_TWO_TX_THIRD_ORDER_PRODUCT,
         {{160, 160}, {100, 100}}},
        {"GuardJustBelowDistance", {100, 130, 161}, 0, {3, 0, 0, 0}, IMD_VALID, {}},
        {"GuardReachesProduct",
         {100, 130, 165},
         0,
         {3, 5, 0, 0},
         IMD_TWO_TX_THIRD_ORDER_PRODUCT,
         {{165, 160}, {100, 95}}},
        {"ProductOfZeroHitsLowTransmitter",
         {5, 100, 200},
         0,
         {3, 5, 0, 0},
         IMD_TWO_TX_THIRD_ORDER_PRODUCT,
         {{5, 0}, {200, 195}}},
        {"KindAboveSixOnlyOverlap", {1000, 1200, 1100}, 20, {7, kMax, kMax, kMax}, IMD_VALID, {}},
        {"KindMaxOnlyOverlap",
         {1000, 1200, 1100},
         20,
         {0xFFFFFFFFu, kMax, kMax, kMax},
         IMD_VALID,
         {}},
        {"TopOfRangeNothingForms",
         {kMax - 10, kMax - 20, kMax - 40},
         0,
         {6, 5, 5, 5},
         IMD_VALID,
         {}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// --- Planner ---------------------------------------------------------------------

Freqs lenient(const Plan& p) {
    // The slice belongs to the plan, so it is copied and not released. The two helpers below work
    // the same way.
    return copy(smart_imd_free_txs_ranked_lenient_txs(p.get()));
}
Freqs moderate(const Plan& p) {
    return copy(smart_imd_free_txs_ranked_moderate_txs(p.get()));
}
Freqs strictest(const Plan& p) {
    return copy(smart_imd_free_txs_ranked_strictest_txs(p.get()));
}

// The planner takes no kind or guards, only the candidates and the channel width.
Plan plan(const Freqs& candidates, std::uint64_t width) {
    return Plan(smart_imd_free_txs_calculate(listPtr(candidates), candidates.size(), width));
}

// The five candidates are spread over the three levels as 1, 1 and 3, with no candidate lost or
// listed twice.
TEST(Planner, WorkedExample) {
    const Plan p = plan({101000000, 101400000, 101600000, 101900000, 102300000}, 200000);
    EXPECT_EQ(lenient(p), Freqs{101600000});
    EXPECT_EQ(moderate(p), Freqs{102300000});
    const Freqs s = strictest(p);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], 101400000u);
    // Only the first place in the strictest level is fixed; the remaining two may come in either
    // order.
    EXPECT_EQ(Freqs(s.begin() + 1, s.end()) == (Freqs{101000000, 101900000}) ||
                  Freqs(s.begin() + 1, s.end()) == (Freqs{101900000, 101000000}),
              true);

    const TxSlice view = smart_imd_free_txs_ranked_strictest_txs(p.get());
    // Equal addresses show that the slice and the pointer function both give a view of the same
    // stored array, not a fresh copy as the search rankings do.
    EXPECT_EQ(smart_imd_free_txs_ranked_strictest_txs_ptr(p.get()), view.ptr);
    EXPECT_EQ(smart_imd_free_txs_ranked_strictest_txs_len(p.get()), 3u);
    EXPECT_EQ(smart_imd_free_txs_ranked_moderate_txs_len(p.get()), 1u);
    EXPECT_EQ(smart_imd_free_txs_ranked_lenient_txs_len(p.get()), 1u);
}

TEST(Planner, EmptyAndSingleCandidate) {
    const Plan empty = plan({}, 200000);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(isEmptyArray(smart_imd_free_txs_ranked_lenient_txs(empty.get())));
    EXPECT_TRUE(isEmptyArray(smart_imd_free_txs_ranked_moderate_txs(empty.get())));
    EXPECT_TRUE(isEmptyArray(smart_imd_free_txs_ranked_strictest_txs(empty.get())));
    EXPECT_EQ(
        reinterpret_cast<std::uintptr_t>(smart_imd_free_txs_ranked_strictest_txs_ptr(empty.get())),
        8u);

    // A lone candidate forms no products and goes to the strictest level, leaving the other two
    // empty but not null.
    const Plan single = plan({470000000}, 200000);
    EXPECT_EQ(strictest(single), Freqs{470000000});
    EXPECT_TRUE(isEmptyArray(smart_imd_free_txs_ranked_moderate_txs(single.get())));
    EXPECT_TRUE(isEmptyArray(smart_imd_free_txs_ranked_lenient_txs(single.get())));
}

TEST(Planner, EveryLenientFrequencyInExactlyOneLevel) {
    Freqs candidates;
    // 470 to 490 MHz in steps of 25 kHz, both ends included, gives 801 candidates. Neighbours are
    // closer than the half width of 100 kHz, so the channel rule has work to do as well.
    for (std::uint64_t f = 470000000; f <= 490000000; f += 25000) {
        candidates.push_back(f);
    }
    candidates.push_back(470000000); // a repeat is selected once
    const Plan p = plan(candidates, 200000);
    // The reference for the whole plan: a search with kind 3, guard 99000 and the same width must
    // select exactly the frequencies found in the three levels together.
    const Result lenientSearch = search(candidates, 200000, ImdParams{3, 99000, 0, 0});

    Freqs all = lenient(p);
    const Freqs m = moderate(p);
    const Freqs s = strictest(p);
    all.insert(all.end(), m.begin(), m.end());
    all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    Freqs expected = txs(lenientSearch);
    std::sort(expected.begin(), expected.end());
    // Comparing the joined levels as a sorted list, duplicates included, rules out both a
    // frequency missing from the plan and one that appears in two levels.
    EXPECT_EQ(all, expected);
    EXPECT_FALSE(s.empty());
    // The first candidate was appended again at the end, yet it must appear exactly once, and in
    // the strictest level.
    EXPECT_EQ(s.empty() ? 0 : std::count(s.begin(), s.end(), candidates[0]), 1);
}

} // namespace
