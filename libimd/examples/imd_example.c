/* Plans transmitter frequencies in the UHF band with libimd and prints the
   three ranked lists of the planner and one plain search. */
#include <imd.h>
#include <inttypes.h>
#include <stdio.h>

/* Runs forty candidates first through the planner and then through one plain search, prints each
   result through TxSlice views that borrow from the result object, and frees that object only
   after its last view has been used. */
static void print_list(const char* name, TxSlice list) {
    printf("%-10s %" PRIu64 " frequencies:", name, list.len);
    for (uint64_t i = 0; i < list.len; ++i) {
        printf(" %.3f", (double)list.ptr[i] / 1e6);
    }
    printf(" MHz\n");
}

int main(void) {
    uint64_t candidates[40];
    uint64_t count = 0;
    /* The candidates run from 470.000 to 481.700 MHz (470 + 39 * 0.3), each 300 kHz from the next
       and so farther apart than half of the 200 kHz width. */
    for (uint64_t f = 470000000u; count < 40; f += 300000u) {
        candidates[count++] = f;
    }

    SmartImdFreeTxs* plan = smart_imd_free_txs_calculate(candidates, count, 200000u);
    print_list("strictest", smart_imd_free_txs_ranked_strictest_txs(plan));
    print_list("moderate", smart_imd_free_txs_ranked_moderate_txs(plan));
    print_list("lenient", smart_imd_free_txs_ranked_lenient_txs(plan));
    smart_imd_free_txs_free(plan);

    ImdParams params = {6, 89000u, 49000u, 99000u};
    ImdFreeTxs* set = imd_free_txs_calculate(candidates, count, 200000u, params);
    print_list("search", imd_free_txs_txs(set));
    printf("validation code: %" PRIu32 "\n",
           validate_simple_imd_free_txs(imd_free_txs_txs_ptr(set), imd_free_txs_txs_len(set),
                                        200000u, params));
    imd_free_txs_free(set);
    return 0;
}
