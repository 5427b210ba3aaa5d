/*
 * libimd: intermodulation-free transmitter frequency planning.
 *
 * SPDX-License-Identifier: MIT
 *
 * Conventions shared by every function below:
 *
 * - Frequencies, products, distances, channel widths and guards are unsigned
 *   64-bit integers in hertz (Hz). Nothing is converted.
 * - A frequency list is passed as a pointer followed by its count. The library
 *   reads the list during the call only and never writes to it. Order matters:
 *   searches examine candidates in list order.
 * - Two transmitters are in channel conflict when their distance is at most
 *   channel_width / 2, rounded down. Every distance test is inclusive.
 * - A product that cannot be formed in unsigned 64-bit arithmetic (an
 *   intermediate 2a, 3a or a + b above 2^64 - 1, or a negative result) does not
 *   exist. A product of exactly 0 Hz exists.
 * - Null pointers are not errors: a null list makes a calculate function return
 *   NULL, a null record makes a reading function return NULL, 0 or an empty
 *   TxSlice and a release function do nothing.
 * - Records (ImdFreeTxs, SmartImdFreeTxs) are owned by the caller and released
 *   only with their own free function. Borrowed views into a record are valid
 *   until that record is released and must not be written to or freed.
 * - New arrays (product listings, rankings) are owned by the caller, hold
 *   exactly len elements and are released with their release function and
 *   (ptr, len). They stay valid after the record they came from is released.
 * - An empty array or view carries len 0 and the pointer value 8, which refers
 *   to no storage. It is never dereferenced; release functions accept it.
 * - Exhausted memory is not reported: the library writes
 *   "memory allocation of N bytes failed" to standard error and aborts.
 * - The library keeps no state between calls. Calls on different threads are
 *   independent as long as a record is not released while another call uses it.
 */
#ifndef IMD_H
#define IMD_H

#include <stdint.h>

/*
 * Version of this header. imd_version() returns the version of the library
 * actually loaded, as "MAJOR.MINOR.PATCH"; a program built against this header
 * runs with any library of the same major version and at least this minor
 * version.
 */
#define IMD_VERSION_MAJOR 1
#define IMD_VERSION_MINOR 1
#define IMD_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define IMD_EXPORT
#elif defined(__GNUC__)
#define IMD_EXPORT __attribute__((visibility("default")))
#else
#define IMD_EXPORT
#endif

/* ---------------------------------------------------------------------------
 * Types
 * ------------------------------------------------------------------------- */

/*
 * Which intermodulation products count and how far each must stay from a
 * transmitter (Hz). The enabled product kinds are the set bits of kind + 1:
 * bit value 1 enables two-transmitter fifth-order products (3a - 2b),
 * 2 enables three-transmitter third-order products (a + b - c),
 * 4 enables two-transmitter third-order products (2a - b).
 * The guards are dealt out in that order to the enabled kinds only: the first
 * enabled kind takes guard_1, the second guard_2, the third guard_3.
 *
 *   kind  fifth order  three-tx third  two-tx third
 *   0     guard_1      off             off
 *   1     off          guard_1         off
 *   2     guard_1      guard_2         off
 *   3     off          off             guard_1
 *   4     guard_1      off             guard_2
 *   5     off          guard_1         guard_2
 *   6     guard_1      guard_2         guard_3
 *   7+    off          off             off   (only the channel rule applies)
 *
 * A product within its guard of a transmitter (distance <= guard) is a
 * conflict; a guard of 0 still rejects a product that lies on a transmitter.
 */
typedef struct ImdParams {
    uint32_t kind;
    uint64_t guard_1;
    uint64_t guard_2;
    uint64_t guard_3;
} ImdParams;

/* Enabled-kind bits of (kind + 1), see ImdParams. */
#define IMD_KIND_BIT_TWO_TX_FIFTH_ORDER 1u
#define IMD_KIND_BIT_THREE_TX_THIRD_ORDER 2u
#define IMD_KIND_BIT_TWO_TX_THIRD_ORDER 4u

/*
 * A run of len frequencies (Hz) starting at ptr. Depending on the function it
 * is either a borrowed view into a record or a new array owned by the caller;
 * each function below says which. Empty: ptr is the value 8 and len 0.
 */
typedef struct TxSlice {
    uint64_t* ptr;
    uint64_t len;
} TxSlice;

/* Validation codes: the value of ImdValidation.code. */
#define IMD_VALID 0u
#define IMD_CHANNEL_OVERLAP 1u
#define IMD_TWO_TX_FIFTH_ORDER_PRODUCT 2u
#define IMD_THREE_TX_THIRD_ORDER_PRODUCT 3u
#define IMD_TWO_TX_THIRD_ORDER_PRODUCT 4u

/*
 * Result of validate_imd_free_txs.
 * code:  one of the IMD_* validation codes above.
 * tx:    the transmitter of the first conflict found (for IMD_CHANNEL_OVERLAP
 *        the one earlier in the list).
 * other: for IMD_CHANNEL_OVERLAP the later transmitter, for the product codes
 *        the product (Hz) that lies within its guard of tx.
 * For IMD_VALID, tx and other carry no meaning.
 */
typedef struct ImdValidation {
    uint32_t code;
    uint64_t tx;
    uint64_t other;
} ImdValidation;

/*
 * Progress report of imd_free_txs_calculate_with_cb: called on the calling
 * thread once per candidate, in list order, before that candidate is tested,
 * with the candidate frequency (Hz), its 0-based position in the candidate list
 * and the caller's user_data, passed through unchanged.
 */
typedef void (*ProgressCallback)(uint64_t candidate, uint64_t index, void* user_data);

/*
 * Opaque result of one search: the chosen transmitters in order of acceptance
 * and the intermodulation products they form. Released with imd_free_txs_free.
 */
typedef struct ImdFreeTxs ImdFreeTxs;

/*
 * Opaque result of the strictness-ranked planner: three ranked frequency lists
 * (lenient, moderate, strictest). Released with smart_imd_free_txs_free.
 */
typedef struct SmartImdFreeTxs SmartImdFreeTxs;

/* ---------------------------------------------------------------------------
 * Version
 * ------------------------------------------------------------------------- */

/*
 * The library's version as "MAJOR.MINOR.PATCH" (for example "1.1.0"), a static
 * string that is never released. Compare with IMD_VERSION_MAJOR and
 * IMD_VERSION_MINOR to see whether the loaded library is older than the header
 * a program was built with.
 */
IMD_EXPORT const char* imd_version(void);

/* ---------------------------------------------------------------------------
 * Searching for an intermodulation-free set
 * ------------------------------------------------------------------------- */

/*
 * Greedy first-fit search: takes the candidates txs[0..txs_len) in order and
 * accepts each one that is not in channel conflict with an accepted
 * transmitter and whose products of the enabled kinds (with the accepted
 * transmitters) keep their guards, and that lies outside the guard of every
 * product recorded so far. channel_width in Hz.
 * Returns a new record owned by the caller; release it with imd_free_txs_free.
 * txs NULL: returns NULL. txs_len 0 with a non-null txs: an empty record.
 *
 * The search's three-transmitter test is narrower than validation's. It
 * compares the candidate's new products with the transmitters accepted before
 * it, and the candidate with the products recorded so far; a product of the
 * candidate and two accepted transmitters that lies within the guard of the
 * candidate itself is never compared. validate_imd_free_txs compares every
 * product of the whole list with every transmitter, so a search result can
 * fail validation with IMD_THREE_TX_THIRD_ORDER_PRODUCT (code 3). Example:
 * kind 1, guard_1 10, channel_width 2, candidates 100, 300, 200: all three are
 * accepted, although 100 + 300 - 200 = 200 is a transmitter. Where
 * three-transmitter products matter, rely on validation: check the result
 * with validate_imd_free_txs before using it. The two variants below and the
 * planner search the same way (and required transmitters are not tested at
 * all).
 */
IMD_EXPORT ImdFreeTxs* imd_free_txs_calculate(const uint64_t* txs, uint64_t txs_len,
                                              uint64_t channel_width, ImdParams params);

/*
 * The same search, calling cb(candidate, index, user_data) before each
 * candidate is tested (also for rejected and repeated candidates). cb NULL:
 * searches without reporting progress. The function returns after the last
 * call of cb. Returns a new record; release it with imd_free_txs_free.
 * txs NULL: returns NULL.
 */
IMD_EXPORT ImdFreeTxs* imd_free_txs_calculate_with_cb(const uint64_t* txs, uint64_t txs_len,
                                                      uint64_t channel_width, ProgressCallback cb,
                                                      void* user_data, ImdParams params);

/*
 * Places every required frequency first, in the given order and without any
 * test (repeats and mutual conflicts are kept), then searches the candidates
 * txs against them. Returns a new record; release it with imd_free_txs_free.
 * txs NULL or required_txs NULL: returns NULL, whatever the counts.
 */
IMD_EXPORT ImdFreeTxs*
imd_free_txs_calculate_with_required_txs(const uint64_t* txs, uint64_t txs_len,
                                         const uint64_t* required_txs, uint64_t required_txs_len,
                                         uint64_t channel_width, ImdParams params);

/* ---------------------------------------------------------------------------
 * Reading an ImdFreeTxs (borrowed views, valid until imd_free_txs_free)
 * ------------------------------------------------------------------------- */

/*
 * The chosen transmitters (Hz) in order of acceptance, as a borrowed view.
 * result NULL: ptr NULL, len 0. No transmitters: ptr 8, len 0.
 */
IMD_EXPORT TxSlice imd_free_txs_txs(const ImdFreeTxs* result);

/* Pointer to the first transmitter (borrowed; 8 when there is none). result NULL: NULL. */
IMD_EXPORT const uint64_t* imd_free_txs_txs_ptr(const ImdFreeTxs* result);

/* Number of transmitters. result NULL: 0. */
IMD_EXPORT uint64_t imd_free_txs_txs_len(const ImdFreeTxs* result);

/* Releases the record and everything in it. result NULL: does nothing. */
IMD_EXPORT void imd_free_txs_free(ImdFreeTxs* result);

/* ---------------------------------------------------------------------------
 * Product listings (new arrays, released with products_free)
 * ------------------------------------------------------------------------- */

/*
 * Each returns a new array, owned by the caller, of the distinct products (Hz)
 * of one kind that the record's transmitters form: two-transmitter fifth order,
 * two-transmitter third order, three-transmitter third order. The order is
 * unspecified. A kind not enabled by the search is empty (ptr 8, len 0).
 * Release with products_free(ptr, len); the array may outlive the record.
 * result NULL: ptr NULL, len 0.
 */
IMD_EXPORT TxSlice imd_free_txs_two_tx_fifth_order_products(const ImdFreeTxs* result);
IMD_EXPORT TxSlice imd_free_txs_two_tx_third_order_products(const ImdFreeTxs* result);
IMD_EXPORT TxSlice imd_free_txs_three_tx_third_order_products(const ImdFreeTxs* result);

/*
 * Releases an array returned by a product listing or by
 * imd_free_txs_ranked_txs (ranked_txs_free is the same function). ptr NULL or
 * len 0 (the empty array, ptr 8): releases nothing.
 */
IMD_EXPORT void products_free(uint64_t* ptr, uint64_t len);

/* ---------------------------------------------------------------------------
 * Ranking of a result's transmitters (new arrays)
 * ------------------------------------------------------------------------- */

/*
 * The record's transmitters, least exposed to the record's own products
 * first: each product adds 100 - d / 30000 (never below 0) for a transmitter d
 * Hz away, and transmitters are ordered by that score rounded to a whole
 * number; equal rounded scores keep list order. A new array of
 * imd_free_txs_txs_len(result) elements, owned by the caller; release it with
 * ranked_txs_free(ptr, len). result NULL: ptr NULL, len 0; no transmitters:
 * ptr 8, len 0.
 */
IMD_EXPORT TxSlice imd_free_txs_ranked_txs(const ImdFreeTxs* result);

/*
 * The same ranking, returning only the pointer; the array has
 * imd_free_txs_txs_len(result) elements. Release it with
 * ranked_txs_ptr_free(ptr, imd_free_txs_txs_len(result)). result NULL: NULL;
 * no transmitters: the value 8.
 */
IMD_EXPORT uint64_t* imd_free_txs_ranked_txs_ptr(const ImdFreeTxs* result);

/* Releases an array of imd_free_txs_ranked_txs; the same function as products_free. */
IMD_EXPORT void ranked_txs_free(uint64_t* ptr, uint64_t len);

/*
 * Releases an array of imd_free_txs_ranked_txs_ptr, given its length.
 * ptr NULL or len 0: releases nothing.
 */
IMD_EXPORT void ranked_txs_ptr_free(uint64_t* ptr, uint64_t len);

/* ---------------------------------------------------------------------------
 * Validation of any transmitter list (values, nothing to release)
 * ------------------------------------------------------------------------- */

/*
 * Checks txs[0..txs_len) for the first conflict: first any two transmitters in
 * channel conflict (the first such pair in list order), then products of all
 * pairs and triples of the list against every transmitter, by kind in the
 * order fifth order (code 2), two-transmitter third order (code 4),
 * three-transmitter third order (code 3). Which of several conflicting
 * products of one kind is reported is unspecified. txs NULL: an empty list
 * (valid). channel_width in Hz.
 */
IMD_EXPORT ImdValidation validate_imd_free_txs(const uint64_t* txs, uint64_t txs_len,
                                               uint64_t channel_width, ImdParams params);

/* The code that validate_imd_free_txs returns for the same arguments. */
IMD_EXPORT uint32_t validate_simple_imd_free_txs(const uint64_t* txs, uint64_t txs_len,
                                                 uint64_t channel_width, ImdParams params);

/* ---------------------------------------------------------------------------
 * Strictness-ranked planner
 * ------------------------------------------------------------------------- */

/*
 * Runs three searches with built-in parameters: lenient (two-transmitter third
 * order, guard 99000 Hz) over txs, then moderate (adds fifth order, 89000 Hz)
 * and strictest (adds three-transmitter third order, 49000 Hz) over the
 * lenient result. Each lenient frequency is assigned to the strictest level
 * that selected it, and each level's list is ranked by the number of products
 * of the lenient set within 125000 Hz, fewest first (equal counts in
 * unspecified order). channel_width in Hz.
 * Returns a new record; release it with smart_imd_free_txs_free (never with
 * imd_free_txs_free). txs NULL: returns NULL. txs_len 0: three empty lists.
 */
IMD_EXPORT SmartImdFreeTxs* smart_imd_free_txs_calculate(const uint64_t* txs, uint64_t txs_len,
                                                         uint64_t channel_width);

/*
 * Borrowed views of the three ranked lists, valid until smart_imd_free_txs_free.
 * TxSlice forms: result NULL gives ptr NULL, len 0; an empty list gives ptr 8,
 * len 0. _ptr forms: result NULL gives NULL. _len forms: result NULL gives 0.
 */
IMD_EXPORT TxSlice smart_imd_free_txs_ranked_lenient_txs(const SmartImdFreeTxs* result);
IMD_EXPORT const uint64_t* smart_imd_free_txs_ranked_lenient_txs_ptr(const SmartImdFreeTxs* result);
IMD_EXPORT uint64_t smart_imd_free_txs_ranked_lenient_txs_len(const SmartImdFreeTxs* result);
IMD_EXPORT TxSlice smart_imd_free_txs_ranked_moderate_txs(const SmartImdFreeTxs* result);
IMD_EXPORT const uint64_t*
smart_imd_free_txs_ranked_moderate_txs_ptr(const SmartImdFreeTxs* result);
IMD_EXPORT uint64_t smart_imd_free_txs_ranked_moderate_txs_len(const SmartImdFreeTxs* result);
IMD_EXPORT TxSlice smart_imd_free_txs_ranked_strictest_txs(const SmartImdFreeTxs* result);
IMD_EXPORT const uint64_t*
smart_imd_free_txs_ranked_strictest_txs_ptr(const SmartImdFreeTxs* result);
IMD_EXPORT uint64_t smart_imd_free_txs_ranked_strictest_txs_len(const SmartImdFreeTxs* result);

/* Releases the planner record and everything in it. result NULL: does nothing. */
IMD_EXPORT void smart_imd_free_txs_free(SmartImdFreeTxs* result);

#ifdef __cplusplus
}
#endif

#endif /* IMD_H */
