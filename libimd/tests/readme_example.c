#include <imd.h>
#include <stdio.h>

int main(void) {
    const uint64_t candidates[] = {470000000, 470200000, 470500000,
                                   471000000, 471700000, 472600000};
    ImdParams params = {6, 89000, 49000, 99000}; /* kind 6: all three product kinds; guards in Hz */
    ImdFreeTxs* result = imd_free_txs_calculate(candidates, 6, 200000, params);
    TxSlice txs = imd_free_txs_txs(result); /* borrowed view: valid until imd_free_txs_free */
    for (uint64_t i = 0; i < txs.len; ++i)
        printf("%llu Hz\n", (unsigned long long)txs.ptr[i]);
    imd_free_txs_free(result);
    return 0;
}
