// Every export of imd.h on fuzzer-chosen candidate lists, required lists,
// channel widths, kinds and guards, with the properties the header promises
// checked on each result; small inputs are also compared with the
// straightforward model in tests/reference.
//
// Input bytes (a missing byte reads as 0):
//   kind      1 byte: below 0xF0 the kind (byte % 10), else a 4-byte kind
//   base      8 bytes, the frequency the grid starts at
//   spacing   4 bytes, the grid step (Hz)
//   width, guard_1, guard_2, guard_3
//             1 byte each: 0xFF then 8 raw bytes, else byte * spacing / 16
//   counts    1 byte each: candidates (% 33), required (% 9)
//   lists     1 byte per frequency: 0xF8 and above then 8 raw bytes, else
//             base + byte * spacing (wrapping)
// Frequencies on a grid make channel conflicts and product hits frequent;
// raw values reach the unsigned 64-bit edges.
#include "imd_reference.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <imd.h>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using imdref::Freq;
using imdref::FreqList;

// Small enough that an input costs well under a millisecond: the search is
// cubic in the accepted transmitters for three-transmitter products, and
// validation is quartic at worst.
constexpr std::size_t kMaxCandidates = 32;
constexpr std::size_t kMaxRequired = 8;
// Lists up to these lengths are also run through the model, which scans
// linearly and costs far more per input.
constexpr std::size_t kModelCandidates = 12;
constexpr std::size_t kModelRequired = 4;

#define IMD_TEXT(x) #x
#define IMD_VERSION_TEXT(major, minor, patch)                                                      \
    IMD_TEXT(major) "." IMD_TEXT(minor) "." IMD_TEXT(patch)
// The library is the one the header describes.
constexpr std::string_view kHeaderVersion =
    IMD_VERSION_TEXT(IMD_VERSION_MAJOR, IMD_VERSION_MINOR, IMD_VERSION_PATCH);

// The empty array's pointer value (never dereferenced).
auto* const kEmpty = reinterpret_cast<std::uint64_t*>(8);

[[noreturn]] void Fail(const char* what, int line) {
    std::fprintf(stderr, "imd_api_fuzzer:%d: %s\n", line, what);
    std::abort();
}
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            Fail(#condition, __LINE__);                                                            \
        }                                                                                          \
    } while (false)

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t byte() { return m_size > 0 ? (--m_size, *m_data++) : 0; }
    std::uint64_t raw(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            value |= static_cast<std::uint64_t>(byte()) << (8 * i);
        }
        return value;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

struct Case {
    ImdParams params{};
    std::uint64_t width = 0;
    FreqList candidates;
    FreqList required;

    imdref::Params model() const {
        return {params.kind, params.guard_1, params.guard_2, params.guard_3};
    }
};

Case Decode(Bytes& in) {
    Case c;
    const std::uint8_t kind = in.byte();
    c.params.kind = kind < 0xF0 ? kind % 10u : static_cast<std::uint32_t>(in.raw(4));
    const std::uint64_t base = in.raw(8);
    const std::uint64_t spacing = in.raw(4);
    auto amount = [&] {
        const std::uint8_t b = in.byte();
        return b == 0xFF ? in.raw(8) : b * spacing / 16;
    };
    c.width = amount();
    c.params.guard_1 = amount();
    c.params.guard_2 = amount();
    c.params.guard_3 = amount();
    const std::size_t candidates = in.byte() % (kMaxCandidates + 1);
    const std::size_t required = in.byte() % (kMaxRequired + 1);
    auto frequency = [&] {
        const std::uint8_t b = in.byte();
        return b >= 0xF8 ? in.raw(8) : base + b * spacing;
    };
    for (std::size_t i = 0; i < candidates; ++i) {
        c.candidates.push_back(frequency());
    }
    for (std::size_t i = 0; i < required; ++i) {
        c.required.push_back(frequency());
    }
    return c;
}

// A pointer the library may read from: never null, also for an empty list.
const std::uint64_t* Data(const FreqList& list) {
    static const std::uint64_t none = 0;
    return list.empty() ? &none : list.data();
}

bool Enabled(const ImdParams& params, std::uint32_t bit) {
    return ((params.kind + 1u) & bit) != 0;
}

bool ChannelConflict(Freq a, Freq b, std::uint64_t width) {
    return (a > b ? a - b : b - a) <= width / 2;
}

FreqList Sorted(FreqList list) {
    std::sort(list.begin(), list.end());
    return list;
}

FreqList SortedSet(const imdref::FreqSet& set) {
    return Sorted(FreqList(set.begin(), set.end()));
}

// A borrowed view of a record: consistent with the pointer and length forms,
// and the empty view is (8, 0).
FreqList View(const ImdFreeTxs* record) {
    const TxSlice view = imd_free_txs_txs(record);
    CHECK(view.len == imd_free_txs_txs_len(record));
    CHECK(view.ptr == imd_free_txs_txs_ptr(record));
    CHECK(view.len > 0 || view.ptr == kEmpty);
    return FreqList(view.ptr, view.ptr + view.len);
}

// `part` is `whole` with elements left out, order kept.
bool IsSubsequence(const FreqList& part, const FreqList& whole) {
    std::size_t at = 0;
    for (const Freq f : part) {
        while (at < whole.size() && whole[at] != f) {
            ++at;
        }
        if (at == whole.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

// What every search result owes, whichever way it was made: the required
// frequencies first and unchanged, then candidates in candidate order, none
// of them twice and none in channel conflict with anything before it.
void CheckSearchResult(const FreqList& txs, const Case& c, const FreqList& required) {
    CHECK(txs.size() >= required.size());
    CHECK(std::equal(required.begin(), required.end(), txs.begin()));
    const FreqList searched(txs.begin() + static_cast<std::ptrdiff_t>(required.size()), txs.end());
    CHECK(IsSubsequence(searched, c.candidates));
    for (std::size_t i = required.size(); i < txs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            CHECK(txs[j] != txs[i]);
            CHECK(!ChannelConflict(txs[j], txs[i], c.width));
        }
    }
    if (required.empty() && !c.candidates.empty()) {
        CHECK(!txs.empty() && txs[0] == c.candidates[0]);
    }
}

// One product listing: a new array of distinct products, empty for a kind
// the search did not enable; released with products_free.
FreqList Listing(TxSlice (*list)(const ImdFreeTxs*), const ImdFreeTxs* record, bool enabled) {
    const TxSlice products = list(record);
    CHECK(products.len > 0 || products.ptr == kEmpty);
    CHECK(enabled || products.len == 0);
    FreqList values = Sorted(FreqList(products.ptr, products.ptr + products.len));
    CHECK(std::adjacent_find(values.begin(), values.end()) == values.end());
    products_free(products.ptr, products.len);
    return values;
}

struct Listings {
    FreqList fifth;
    FreqList third;
    FreqList threeTx;
};

Listings CheckListings(const ImdFreeTxs* record, const ImdParams& params) {
    return {
        Listing(imd_free_txs_two_tx_fifth_order_products, record,
                Enabled(params, IMD_KIND_BIT_TWO_TX_FIFTH_ORDER)),
        Listing(imd_free_txs_two_tx_third_order_products, record,
                Enabled(params, IMD_KIND_BIT_TWO_TX_THIRD_ORDER)),
        Listing(imd_free_txs_three_tx_third_order_products, record,
                Enabled(params, IMD_KIND_BIT_THREE_TX_THIRD_ORDER)),
    };
}

// Both rankings are orderings of the record's transmitters, of its length,
// and are released with their own functions.
void CheckRankings(const ImdFreeTxs* record, const FreqList& txs) {
    const TxSlice ranked = imd_free_txs_ranked_txs(record);
    CHECK(ranked.len == txs.size());
    CHECK(ranked.len > 0 || ranked.ptr == kEmpty);
    CHECK(Sorted(FreqList(ranked.ptr, ranked.ptr + ranked.len)) == Sorted(txs));
    ranked_txs_free(ranked.ptr, ranked.len);

    std::uint64_t* rankedPtr = imd_free_txs_ranked_txs_ptr(record);
    CHECK(rankedPtr != nullptr);
    CHECK(!txs.empty() || rankedPtr == kEmpty);
    CHECK(Sorted(FreqList(rankedPtr, rankedPtr + txs.size())) == Sorted(txs));
    ranked_txs_ptr_free(rankedPtr, txs.size());
}

// All products of one kind that the list forms, as validation forms them.
FreqList ProductsOfList(imdref::ProductKind kind, const FreqList& txs) {
    FreqList out;
    const std::size_t n = txs.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            FreqList products;
            if (kind == imdref::ProductKind::three_tx_third_order) {
                for (std::size_t k = j + 1; k < n; ++k) {
                    const FreqList triple =
                        imdref::triple_third_order_products(txs[i], txs[j], txs[k]);
                    products.insert(products.end(), triple.begin(), triple.end());
                }
            } else if (kind == imdref::ProductKind::two_tx_fifth_order) {
                products = imdref::pair_fifth_order_products(txs[i], txs[j]);
            } else {
                products = imdref::pair_third_order_products(txs[i], txs[j]);
            }
            out.insert(out.end(), products.begin(), products.end());
        }
    }
    return out;
}

// Validation of any list: the simple form gives the same code; an overlap
// is exactly the first pair in list order; a product code names a product of
// that kind that the list forms and the first transmitter within its guard;
// a kind that is off is never reported. Lists within the model's limits are
// compared with the model's code.
std::uint32_t CheckValidation(const FreqList& txs, const Case& c, bool compareWithModel) {
    const ImdValidation result = validate_imd_free_txs(Data(txs), txs.size(), c.width, c.params);
    CHECK(validate_simple_imd_free_txs(Data(txs), txs.size(), c.width, c.params) == result.code);
    CHECK(result.code <= IMD_TWO_TX_THIRD_ORDER_PRODUCT);

    bool overlap = false;
    for (std::size_t i = 0; i < txs.size() && !overlap; ++i) {
        for (std::size_t j = i + 1; j < txs.size() && !overlap; ++j) {
            if (ChannelConflict(txs[i], txs[j], c.width)) {
                overlap = true;
                CHECK(result.code == IMD_CHANNEL_OVERLAP);
                CHECK(result.tx == txs[i] && result.other == txs[j]);
            }
        }
    }
    CHECK(overlap || result.code != IMD_CHANNEL_OVERLAP);

    if (result.code >= IMD_TWO_TX_FIFTH_ORDER_PRODUCT) {
        const imdref::ProductKind kind = result.code == IMD_TWO_TX_FIFTH_ORDER_PRODUCT
                                             ? imdref::ProductKind::two_tx_fifth_order
                                         : result.code == IMD_THREE_TX_THIRD_ORDER_PRODUCT
                                             ? imdref::ProductKind::three_tx_third_order
                                             : imdref::ProductKind::two_tx_third_order;
        const std::optional<std::uint64_t> guard = imdref::guard_for(c.model(), kind);
        CHECK(guard.has_value());
        const FreqList products = ProductsOfList(kind, txs);
        CHECK(std::find(products.begin(), products.end(), result.other) != products.end());
        const auto hit = std::find_if(txs.begin(), txs.end(), [&](Freq t) {
            return (t > result.other ? t - result.other : result.other - t) <= *guard;
        });
        CHECK(hit != txs.end() && *hit == result.tx);
    }
    if (compareWithModel) {
        CHECK(imdref::validate(txs, c.width, c.model()).code == result.code);
    }
    return result.code;
}

void CheckRecord(const ImdFreeTxs* record, const FreqList& txs, const Case& c,
                 const imdref::ImdFreeTxs* model) {
    const Listings listings = CheckListings(record, c.params);
    CheckRankings(record, txs);
    if (model != nullptr) {
        CHECK(txs == model->txs);
        CHECK(listings.fifth == SortedSet(model->two_tx_fifth_order));
        CHECK(listings.third == SortedSet(model->two_tx_third_order));
        CHECK(listings.threeTx == SortedSet(model->three_tx_third_order));
    }
}

struct Progress {
    const FreqList* candidates;
    std::uint64_t calls = 0;
    bool inOrder = true;
};

void OnCandidate(std::uint64_t candidate, std::uint64_t index, void* userData) {
    auto* progress = static_cast<Progress*>(userData);
    progress->inOrder = progress->inOrder && index == progress->calls &&
                        index < progress->candidates->size() &&
                        (*progress->candidates)[index] == candidate;
    ++progress->calls;
}

// The null arguments the header gives a meaning to.
void CheckNullArguments(const Case& c) {
    const std::uint64_t some = c.candidates.size() + 1;
    CHECK(imd_free_txs_calculate(nullptr, some, c.width, c.params) == nullptr);
    CHECK(imd_free_txs_calculate_with_cb(nullptr, some, c.width, OnCandidate, nullptr, c.params) ==
          nullptr);
    CHECK(imd_free_txs_calculate_with_required_txs(nullptr, some, Data(c.required), 0, c.width,
                                                   c.params) == nullptr);
    CHECK(imd_free_txs_calculate_with_required_txs(Data(c.candidates), 0, nullptr, some, c.width,
                                                   c.params) == nullptr);
    CHECK(smart_imd_free_txs_calculate(nullptr, some, c.width) == nullptr);

    const TxSlice none = imd_free_txs_txs(nullptr);
    CHECK(none.ptr == nullptr && none.len == 0);
    CHECK(imd_free_txs_txs_ptr(nullptr) == nullptr && imd_free_txs_txs_len(nullptr) == 0);
    for (auto list :
         {imd_free_txs_two_tx_fifth_order_products, imd_free_txs_two_tx_third_order_products,
          imd_free_txs_three_tx_third_order_products, imd_free_txs_ranked_txs}) {
        const TxSlice empty = list(nullptr);
        CHECK(empty.ptr == nullptr && empty.len == 0);
    }
    CHECK(imd_free_txs_ranked_txs_ptr(nullptr) == nullptr);
    CHECK(std::string_view(imd_version()) == kHeaderVersion);
    imd_free_txs_free(nullptr);
    smart_imd_free_txs_free(nullptr);
    products_free(nullptr, some);
    products_free(kEmpty, 0);
    ranked_txs_free(nullptr, some);
    ranked_txs_ptr_free(nullptr, some);
    ranked_txs_ptr_free(kEmpty, 0);

    // Null, empty and one-element lists are valid under any parameters.
    CHECK(validate_imd_free_txs(nullptr, some, c.width, c.params).code == IMD_VALID);
    CHECK(validate_simple_imd_free_txs(nullptr, some, c.width, c.params) == IMD_VALID);
    CHECK(validate_imd_free_txs(Data(c.candidates), 0, c.width, c.params).code == IMD_VALID);
    if (!c.candidates.empty()) {
        CHECK(validate_simple_imd_free_txs(c.candidates.data(), 1, c.width, c.params) == IMD_VALID);
    }
}

// One planner list: borrowed view consistent with its pointer and length.
FreqList PlannerList(const SmartImdFreeTxs* plan, TxSlice (*view)(const SmartImdFreeTxs*),
                     const std::uint64_t* (*pointer)(const SmartImdFreeTxs*),
                     std::uint64_t (*length)(const SmartImdFreeTxs*)) {
    const TxSlice list = view(plan);
    CHECK(list.ptr == pointer(plan) && list.len == length(plan));
    CHECK(list.len > 0 || list.ptr == kEmpty);
    TxSlice none = view(nullptr);
    CHECK(none.ptr == nullptr && none.len == 0);
    CHECK(pointer(nullptr) == nullptr && length(nullptr) == 0);
    return FreqList(list.ptr, list.ptr + list.len);
}

// The search a planner level runs, with the parameters the header names.
FreqList Search(const FreqList& candidates, std::uint64_t width, ImdParams params) {
    ImdFreeTxs* record = imd_free_txs_calculate(Data(candidates), candidates.size(), width, params);
    const FreqList txs = View(record);
    imd_free_txs_free(record);
    return txs;
}

// Each lenient frequency sits in exactly one level: the strictest search
// that kept it. A list within the model's limit is ordered by the model's
// count of nearby products, fewest first.
void CheckPlanner(const Case& c, bool compareWithModel) {
    SmartImdFreeTxs* plan =
        smart_imd_free_txs_calculate(Data(c.candidates), c.candidates.size(), c.width);
    CHECK(plan != nullptr);
    const FreqList lenient = PlannerList(plan, smart_imd_free_txs_ranked_lenient_txs,
                                         smart_imd_free_txs_ranked_lenient_txs_ptr,
                                         smart_imd_free_txs_ranked_lenient_txs_len);
    const FreqList moderate = PlannerList(plan, smart_imd_free_txs_ranked_moderate_txs,
                                          smart_imd_free_txs_ranked_moderate_txs_ptr,
                                          smart_imd_free_txs_ranked_moderate_txs_len);
    const FreqList strictest = PlannerList(plan, smart_imd_free_txs_ranked_strictest_txs,
                                           smart_imd_free_txs_ranked_strictest_txs_ptr,
                                           smart_imd_free_txs_ranked_strictest_txs_len);

    const auto levelOf = [](const imdref::Params& p) {
        return ImdParams{p.kind, p.guard_1, p.guard_2, p.guard_3};
    };
    const FreqList lenientSet = Search(c.candidates, c.width, levelOf(imdref::lenient_params));
    const FreqList moderateSet = Search(lenientSet, c.width, levelOf(imdref::moderate_params));
    const FreqList strictestSet = Search(lenientSet, c.width, levelOf(imdref::strictest_params));
    auto in = [](const FreqList& list, Freq f) {
        return std::find(list.begin(), list.end(), f) != list.end();
    };
    FreqList expectStrictest, expectModerate, expectLenient;
    for (const Freq f : lenientSet) {
        (in(strictestSet, f)  ? expectStrictest
         : in(moderateSet, f) ? expectModerate
                              : expectLenient)
            .push_back(f);
    }
    CHECK(Sorted(strictest) == Sorted(expectStrictest));
    CHECK(Sorted(moderate) == Sorted(expectModerate));
    CHECK(Sorted(lenient) == Sorted(expectLenient));

    if (compareWithModel) {
        const imdref::SmartImdFreeTxs model = imdref::smart_calculate(c.candidates, c.width);
        for (const FreqList* list : {&lenient, &moderate, &strictest}) {
            for (std::size_t i = 1; i < list->size(); ++i) {
                CHECK(imdref::proximity_count(model, (*list)[i - 1]) <=
                      imdref::proximity_count(model, (*list)[i]));
            }
        }
    }
    smart_imd_free_txs_free(plan);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const Case c = Decode(bytes);
    const bool small =
        c.candidates.size() <= kModelCandidates && c.required.size() <= kModelRequired;

    CheckNullArguments(c);

    ImdFreeTxs* plain =
        imd_free_txs_calculate(Data(c.candidates), c.candidates.size(), c.width, c.params);
    CHECK(plain != nullptr);
    const FreqList txs = View(plain);
    CheckSearchResult(txs, c, {});
    std::optional<imdref::ImdFreeTxs> model;
    if (small) {
        model = imdref::imd_search(c.candidates, c.width, c.model());
    }
    CheckRecord(plain, txs, c, model ? &*model : nullptr);
    // A search result passes the channel test of validation under its own
    // width; its products may still hit (validation also tests products
    // against the transmitters that formed them).
    CHECK(CheckValidation(txs, c, small) != IMD_CHANNEL_OVERLAP);
    CheckValidation(c.candidates, c, small);
    imd_free_txs_free(plain);

    // The progress variant: one call per candidate in order, the same result;
    // with no callback, the same result as well.
    Progress progress{&c.candidates};
    ImdFreeTxs* reported = imd_free_txs_calculate_with_cb(
        Data(c.candidates), c.candidates.size(), c.width, OnCandidate, &progress, c.params);
    CHECK(progress.inOrder && progress.calls == c.candidates.size());
    CHECK(View(reported) == txs);
    CheckListings(reported, c.params);
    imd_free_txs_free(reported);
    ImdFreeTxs* silent = imd_free_txs_calculate_with_cb(Data(c.candidates), c.candidates.size(),
                                                        c.width, nullptr, nullptr, c.params);
    CHECK(View(silent) == txs);
    imd_free_txs_free(silent);

    // Required frequencies first; none required is the plain search.
    ImdFreeTxs* none = imd_free_txs_calculate_with_required_txs(
        Data(c.candidates), c.candidates.size(), Data(c.required), 0, c.width, c.params);
    CHECK(View(none) == txs);
    imd_free_txs_free(none);
    ImdFreeTxs* planned = imd_free_txs_calculate_with_required_txs(
        Data(c.candidates), c.candidates.size(), Data(c.required), c.required.size(), c.width,
        c.params);
    CHECK(planned != nullptr);
    const FreqList withRequired = View(planned);
    CheckSearchResult(withRequired, c, c.required);
    std::optional<imdref::ImdFreeTxs> requiredModel;
    if (small) {
        requiredModel =
            imdref::imd_search_with_required(c.candidates, c.required, c.width, c.model());
    }
    CheckRecord(planned, withRequired, c, requiredModel ? &*requiredModel : nullptr);
    CheckValidation(withRequired, c, small);
    imd_free_txs_free(planned);

    CheckPlanner(c, small);
    return 0;
}
