/* The header compiled as C99 and the library called from C: a search, its
   listings and ranking, validation and the planner, each released as a C
   caller would. Exits non-zero on the first failed check. */
#include <imd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

/* A failed check is printed and counted, and the run goes on; main turns the count into the exit
   status at its end. The do/while wrapper makes the macro one statement that takes a semicolon. */
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

static int contains(TxSlice s, uint64_t value) {
    uint64_t i;
    for (i = 0; i < s.len; ++i) {
        if (s.ptr[i] == value) {
            return 1;
        }
    }
    return 0;
}

int main(void) {
    const uint64_t candidates[] = {100, 105, 110, 130, 160, 200};
    /* With 100 kept, 105 and 110 lie closer than the width 20. Keeping 130 forms 2*100 - 130 = 70
       and 2*130 - 100 = 160, and the latter rules out the candidate 160. 200 is 40 away from 160,
       and its own products 0, 300, 60 and 270 stay more than 10 from every kept frequency. */
    const uint64_t expected[] = {100, 130, 200};
    const uint64_t products[] = {0, 60, 70, 160, 270, 300};
    ImdParams third_only = {3, 10, 0, 0};
    ImdFreeTxs* result = imd_free_txs_calculate(candidates, 6, 20, third_only);
    /* A view into result, not a copy: each use of txs has to come before
       imd_free_txs_free(result). */
    TxSlice txs = imd_free_txs_txs(result);
    TxSlice listing;
    uint64_t* ranked;
    uint64_t i;

    CHECK(result != NULL);
    CHECK(txs.len == 3);
    for (i = 0; i < 3 && i < txs.len; ++i) {
        CHECK(txs.ptr[i] == expected[i]);
    }
    CHECK(imd_free_txs_txs_ptr(result) == txs.ptr);
    CHECK(imd_free_txs_txs_len(result) == 3);

    listing = imd_free_txs_two_tx_third_order_products(result);
    CHECK(listing.len == 6);
    /* The order of a listing is left open, so membership is tested. Six distinct values found in a
       listing of length 6 also rule out extras and repeats. */
    for (i = 0; i < 6; ++i) {
        CHECK(contains(listing, products[i]));
    }
    products_free(listing.ptr, listing.len);

    listing = imd_free_txs_two_tx_fifth_order_products(result);
    /* An empty listing carries the non-null address 8, so a caller has to test len, not ptr. It is
       still handed back to products_free. */
    CHECK(listing.len == 0 && (uintptr_t)listing.ptr == 8);
    products_free(listing.ptr, listing.len);

    listing = imd_free_txs_ranked_txs(result);
    CHECK(listing.len == 3);
    ranked_txs_free(listing.ptr, listing.len);
    ranked = imd_free_txs_ranked_txs_ptr(result);
    CHECK(ranked != NULL);
    /* The bare pointer carries no length, so the release takes it from the transmitter list, while
       result is still alive. */
    ranked_txs_ptr_free(ranked, imd_free_txs_txs_len(result));

    CHECK(validate_simple_imd_free_txs(txs.ptr, txs.len, 20, third_only) == IMD_VALID);
    {
        const uint64_t overlapping[] = {100, 140, 105};
        /* 100 and 105 are 5 apart, under the width 20. The one earlier in the list is reported as
           tx, the later as other. */
        ImdValidation v = validate_imd_free_txs(overlapping, 3, 20, third_only);
        CHECK(v.code == IMD_CHANNEL_OVERLAP && v.tx == 100 && v.other == 105);
    }
    imd_free_txs_free(result);

    CHECK(imd_free_txs_calculate(NULL, 5, 20, third_only) == NULL);
    CHECK(imd_free_txs_txs(NULL).ptr == NULL && imd_free_txs_txs(NULL).len == 0);
    imd_free_txs_free(NULL);

    {
        const uint64_t mhz[] = {101000000, 101400000, 101600000, 101900000, 102300000};
        SmartImdFreeTxs* plan = smart_imd_free_txs_calculate(mhz, 5, 200000);
        TxSlice strictest = smart_imd_free_txs_ranked_strictest_txs(plan);
        CHECK(plan != NULL);
        /* Lower counts of nearby products rank first: 101400000 has 5, while 101000000 and
           101900000 have 7 each. */
        CHECK(strictest.len == 3 && strictest.ptr[0] == 101400000);
        CHECK(smart_imd_free_txs_ranked_moderate_txs_len(plan) == 1);
        CHECK(smart_imd_free_txs_ranked_moderate_txs_ptr(plan)[0] == 102300000);
        CHECK(smart_imd_free_txs_ranked_lenient_txs(plan).ptr[0] == 101600000);
        smart_imd_free_txs_free(plan);
    }

    {
        char header_version[64];
        /* The macros are fixed when this test is compiled and imd_version() answers from the
           library, so a header and library of different versions fail here. */
        snprintf(header_version, sizeof header_version, "%d.%d.%d", IMD_VERSION_MAJOR,
                 IMD_VERSION_MINOR, IMD_VERSION_PATCH);
        CHECK(imd_version() != NULL && strcmp(imd_version(), header_version) == 0);
    }

    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return EXIT_FAILURE;
    }
    printf("all checks passed\n");
    return EXIT_SUCCESS;
}
