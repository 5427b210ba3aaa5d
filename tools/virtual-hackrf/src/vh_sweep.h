/* The virtual HackRF's sweep mode, as its firmware runs it: the tunings that
 * hackrf_init_sweep describes, in order, and the blocks streamed at each of
 * them. Every block of BYTES_PER_BLOCK bytes starts with a header, 0x7F 0x7F
 * and the tuned frequency in Hz as a little-endian 64-bit number, followed
 * by signed 8-bit interleaved I/Q samples of the band around
 * tuned frequency + offset. */
#ifndef VH_SWEEP_H
#define VH_SWEEP_H

#include "vr_signal.h"

#include <libhackrf/hackrf.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VH_HEADER_BYTES 10

typedef struct vh_sweep_plan {
    unsigned range_count;
    uint64_t start_hz[MAX_SWEEP_RANGES];
    uint64_t stop_hz[MAX_SWEEP_RANGES];
    uint32_t bytes_per_tuning; /* a whole number of blocks */
    uint32_t step_hz;
    uint32_t offset_hz; /* the receiver tunes this far above the sweep frequency */
    enum sweep_style style;
} vh_sweep_plan;

/* The arguments of hackrf_init_sweep: num_ranges pairs of start and stop in
 * MHz. HACKRF_SUCCESS, or HACKRF_ERROR_INVALID_PARAM for no ranges or more
 * than MAX_SWEEP_RANGES, a range that does not rise, bytes per tuning that
 * are not a whole number of blocks (at least one), a zero step or an unknown
 * style. */
int vh_sweep_plan_init(vh_sweep_plan* plan, const uint16_t* frequency_list, int num_ranges,
                       uint32_t num_bytes, uint32_t step_width, uint32_t offset,
                       enum sweep_style style);

typedef struct vh_sweeper {
    const vh_sweep_plan* plan;
    uint32_t rate_hz;
    unsigned range;
    uint64_t freq_hz;     /* sweep frequency of the current tuning */
    int second_half;      /* interleaved: the tuning a quarter step up */
    uint32_t blocks_left; /* blocks still to come at this tuning */
    vr_stream stream;
} vh_sweeper;

/* Starts at the first range's start, sampling at rate_hz. plan and band must
 * outlive the sweeper. */
void vh_sweeper_init(vh_sweeper* s, const vh_sweep_plan* plan, const vr_band* band, uint64_t seed,
                     uint32_t rate_hz);

/* Fills one block of BYTES_PER_BLOCK bytes and moves on. After the last
 * tuning of the last range the sweep starts again at the first range.
 * Linear style steps by step_hz; interleaved style alternates a quarter and
 * three quarters of a step, so that the two tunings' halves cover the step. */
void vh_sweeper_next_block(vh_sweeper* s, uint8_t* block);

#ifdef __cplusplus
}
#endif

#endif
