// The C interface: argument checks, hand-over of records and arrays, release.
// SPDX-License-Identifier: MIT
#include "imd.h"
#include "memory.hpp"
#include "planner.hpp"
#include "ranking.hpp"
#include "search.hpp"
#include "validation.hpp"

#include <algorithm>
#include <new>
#include <utility>

using imd::Freq;
using imd::FreqSpan;
using imd::FreqVec;

namespace {

// A null pointer gives an empty span whatever the length says, so span(nullptr, 5) has size 0.
// Only validation relies on this, as the calculating functions return early on null.
FreqSpan span(const uint64_t* txs, uint64_t len) {
    return FreqSpan{txs, txs == nullptr ? 0 : len};
}

// Moves a finished record into a heap block of its own.
template <class Record> Record* handOver(Record&& record) {
    // The memory comes from checkedMalloc and the record is built in place, so plain delete must
    // not be used on it; release is the counterpart. Pass a temporary: for an lvalue, Record would
    // deduce to a reference type and the template would not compile.
    void* block = imd::checkedMalloc(sizeof(Record));
    return new (block) Record(std::move(record));
}

// Undoes handOver in reverse order. The destructor has to run first, while the block still exists,
// so that the record can let go of its lists. Null is accepted and does nothing.
template <class Record> void release(Record* record) {
    if (record != nullptr) {
        record->~Record();
        imd::checkedFree(record);
    }
}

// A view of a list that the record keeps; empty lists show the pointer 8.
TxSlice view(const FreqVec& v) {
    // An empty vector's data() may be null, but null is kept for a missing record, so callers can
    // tell the two cases apart.
    if (v.empty()) {
        return TxSlice{imd::emptyArrayPointer(), 0};
    }
    // The cast only fits the slice's non-const pointer type. The memory still belongs to the
    // record: it must not go to products_free, and it is gone once the record is freed.
    return TxSlice{const_cast<uint64_t*>(v.data()), v.size()};
}

// Copies values into a new caller-owned block of exactly their count.
TxSlice newArray(const FreqVec& values) {
    // Nothing is allocated here, which is why freeArray has to skip arrays of length 0.
    if (values.empty()) {
        return TxSlice{imd::emptyArrayPointer(), 0};
    }
    auto* block = static_cast<uint64_t*>(imd::checkedMalloc(values.size() * sizeof(uint64_t)));
    std::copy(values.begin(), values.end(), block);
    return TxSlice{block, values.size()};
}

// The length decides whether there is a block to free: an empty array carries a non-null
// placeholder pointer that was never allocated. Callers must therefore hand back the length they
// received with the pointer.
void freeArray(uint64_t* ptr, uint64_t len) noexcept {
    if (ptr != nullptr && len != 0) {
        imd::checkedFree(ptr);
    }
}

} // namespace

#define IMD_TEXT(x) #x
// The second macro level is needed because # does not expand its operand. Here the version macros
// are expanded first, so 1, 2 and 3 become "1" "." "2" "." "3", which the compiler joins to
// "1.2.3".
#define IMD_VERSION_TEXT(major, minor, patch)                                                      \
    IMD_TEXT(major) "." IMD_TEXT(minor) "." IMD_TEXT(patch)

extern "C" {

const char* imd_version(void) {
    return IMD_VERSION_TEXT(IMD_VERSION_MAJOR, IMD_VERSION_MINOR, IMD_VERSION_PATCH);
}

ImdFreeTxs* imd_free_txs_calculate(const uint64_t* txs, uint64_t txs_len, uint64_t channel_width,
                                   ImdParams params) {
    if (txs == nullptr) {
        return nullptr;
    }
    return handOver(imd::imdSearch(span(txs, txs_len), channel_width, params));
}

ImdFreeTxs* imd_free_txs_calculate_with_cb(const uint64_t* txs, uint64_t txs_len,
                                           uint64_t channel_width, ProgressCallback cb,
                                           void* user_data, ImdParams params) {
    if (txs == nullptr) {
        return nullptr;
    }
    // Without a callback this is the plain search, and user_data is ignored.
    if (cb == nullptr) {
        return handOver(imd::imdSearch(span(txs, txs_len), channel_width, params));
    }
    return handOver(
        imd::imdSearchWithProgress(span(txs, txs_len), channel_width, params, cb, user_data));
}

ImdFreeTxs* imd_free_txs_calculate_with_required_txs(const uint64_t* txs, uint64_t txs_len,
                                                     const uint64_t* required_txs,
                                                     uint64_t required_txs_len,
                                                     uint64_t channel_width, ImdParams params) {
    // A null required list is refused even when its length is 0; a non-null pointer with length 0
    // reaches the search.
    if (txs == nullptr || required_txs == nullptr) {
        return nullptr;
    }
    return handOver(imd::imdSearchWithRequired(
        span(txs, txs_len), span(required_txs, required_txs_len), channel_width, params));
}

TxSlice imd_free_txs_txs(const ImdFreeTxs* result) {
    if (result == nullptr) {
        return TxSlice{nullptr, 0};
    }
    return view(result->txs);
}

const uint64_t* imd_free_txs_txs_ptr(const ImdFreeTxs* result) {
    // For an empty list this is the non-null placeholder, so check the length before reading.
    return imd_free_txs_txs(result).ptr;
}

uint64_t imd_free_txs_txs_len(const ImdFreeTxs* result) {
    return result == nullptr ? 0 : result->txs.size();
}

void imd_free_txs_free(ImdFreeTxs* result) {
    release(result);
}

TxSlice imd_free_txs_two_tx_fifth_order_products(const ImdFreeTxs* result) {
    // Each call makes a fresh copy that outlives the record and must be given to products_free.
    return result == nullptr ? TxSlice{nullptr, 0} : newArray(result->twoTxFifthOrder);
}

TxSlice imd_free_txs_two_tx_third_order_products(const ImdFreeTxs* result) {
    return result == nullptr ? TxSlice{nullptr, 0} : newArray(result->twoTxThirdOrder);
}

TxSlice imd_free_txs_three_tx_third_order_products(const ImdFreeTxs* result) {
    return result == nullptr ? TxSlice{nullptr, 0} : newArray(result->threeTxThirdOrder);
}

void products_free(uint64_t* ptr, uint64_t len) {
    freeArray(ptr, len);
}

TxSlice imd_free_txs_ranked_txs(const ImdFreeTxs* result) {
    // The ranking is not stored in this record: each call scores all transmitters against the
    // three product sets again.
    return result == nullptr ? TxSlice{nullptr, 0} : newArray(imd::rankedTxs(*result));
}

// The length is dropped here, yet ranked_txs_ptr_free needs it; the ranking reorders the
// transmitter list, so imd_free_txs_txs_len supplies it.
uint64_t* imd_free_txs_ranked_txs_ptr(const ImdFreeTxs* result) {
    return imd_free_txs_ranked_txs(result).ptr;
}

void ranked_txs_ptr_free(uint64_t* ptr, uint64_t len) {
    freeArray(ptr, len);
}

ImdValidation validate_imd_free_txs(const uint64_t* txs, uint64_t txs_len, uint64_t channel_width,
                                    ImdParams params) {
    // A null list is checked as an empty one and yields IMD_VALID with both frequencies 0. Spacing
    // is compared with half the channel width, inclusive: at width 200000, transmitters 100000
    // apart already overlap.
    return imd::validateTxs(span(txs, txs_len), channel_width, params);
}

uint32_t validate_simple_imd_free_txs(const uint64_t* txs, uint64_t txs_len, uint64_t channel_width,
                                      ImdParams params) {
    return validate_imd_free_txs(txs, txs_len, channel_width, params).code;
}

SmartImdFreeTxs* smart_imd_free_txs_calculate(const uint64_t* txs, uint64_t txs_len,
                                              uint64_t channel_width) {
    if (txs == nullptr) {
        return nullptr;
    }
    return handOver(imd::smartCalculate(span(txs, txs_len), channel_width));
}

// These rankings are kept in the record, so the slice is a view that ends with it, unlike the copy
// from imd_free_txs_ranked_txs.
TxSlice smart_imd_free_txs_ranked_lenient_txs(const SmartImdFreeTxs* result) {
    return result == nullptr ? TxSlice{nullptr, 0} : view(result->rankedLenient);
}
const uint64_t* smart_imd_free_txs_ranked_lenient_txs_ptr(const SmartImdFreeTxs* result) {
    return smart_imd_free_txs_ranked_lenient_txs(result).ptr;
}
uint64_t smart_imd_free_txs_ranked_lenient_txs_len(const SmartImdFreeTxs* result) {
    return result == nullptr ? 0 : result->rankedLenient.size();
}

TxSlice smart_imd_free_txs_ranked_moderate_txs(const SmartImdFreeTxs* result) {
    return result == nullptr ? TxSlice{nullptr, 0} : view(result->rankedModerate);
}
const uint64_t* smart_imd_free_txs_ranked_moderate_txs_ptr(const SmartImdFreeTxs* result) {
    return smart_imd_free_txs_ranked_moderate_txs(result).ptr;
}
uint64_t smart_imd_free_txs_ranked_moderate_txs_len(const SmartImdFreeTxs* result) {
    return result == nullptr ? 0 : result->rankedModerate.size();
}

TxSlice smart_imd_free_txs_ranked_strictest_txs(const SmartImdFreeTxs* result) {
    return result == nullptr ? TxSlice{nullptr, 0} : view(result->rankedStrictest);
}
const uint64_t* smart_imd_free_txs_ranked_strictest_txs_ptr(const SmartImdFreeTxs* result) {
    return smart_imd_free_txs_ranked_strictest_txs(result).ptr;
}
uint64_t smart_imd_free_txs_ranked_strictest_txs_len(const SmartImdFreeTxs* result) {
    return result == nullptr ? 0 : result->rankedStrictest.size();
}

// Ends every view taken from the three rankings.
void smart_imd_free_txs_free(SmartImdFreeTxs* result) {
    release(result);
}

} // extern "C"

// ranked_txs_free is products_free under a second name.
#if defined(__ELF__)
extern "C" void ranked_txs_free(uint64_t* ptr, uint64_t len)
    __attribute__((alias("products_free")));
#else
// An alias attribute needs object format support, so other platforms get a forwarding function.
extern "C" void ranked_txs_free(uint64_t* ptr, uint64_t len) {
    products_free(ptr, len);
}
#endif
