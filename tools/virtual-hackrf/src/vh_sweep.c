/* Turns a sweep plan into an endless run of blocks. vh_sweep_plan_init checks the arguments and
   fills the plan; vh_sweeper_init tunes to its first frequency, and vh_sweeper_next_block moves to
   the next tuning once the current one has given all its blocks. The sweeper holds the position
   between calls and has no lock, so one thread at a time may ask for blocks. */
#define _POSIX_C_SOURCE 200809L
#include "vh_sweep.h"

#include <string.h>

static const uint64_t kOneMhz = 1000000;

int vh_sweep_plan_init(vh_sweep_plan* plan, const uint16_t* frequency_list, int num_ranges,
                       uint32_t num_bytes, uint32_t step_width, uint32_t offset,
                       enum sweep_style style) {
    int i;
    if (frequency_list == NULL || num_ranges < 1 || num_ranges > MAX_SWEEP_RANGES ||
        num_bytes < BYTES_PER_BLOCK || num_bytes % BYTES_PER_BLOCK != 0 || step_width == 0 ||
        (style != LINEAR && style != INTERLEAVED))
        return HACKRF_ERROR_INVALID_PARAM;
    for (i = 0; i < num_ranges; ++i) {
        if (frequency_list[2 * i] >= frequency_list[2 * i + 1])
            return HACKRF_ERROR_INVALID_PARAM;
    }
    memset(plan, 0, sizeof *plan);
    plan->range_count = (unsigned)num_ranges;
    for (i = 0; i < num_ranges; ++i) {
        plan->start_hz[i] = frequency_list[2 * i] * kOneMhz;
        plan->stop_hz[i] = frequency_list[2 * i + 1] * kOneMhz;
    }
    plan->bytes_per_tuning = num_bytes;
    plan->step_hz = step_width;
    plan->offset_hz = offset;
    plan->style = style;
    return HACKRF_SUCCESS;
}

static void tune(vh_sweeper* s) {
    s->blocks_left = s->plan->bytes_per_tuning / BYTES_PER_BLOCK;
    vr_stream_tune(&s->stream, s->freq_hz + s->plan->offset_hz, s->rate_hz, 0);
}

void vh_sweeper_init(vh_sweeper* s, const vh_sweep_plan* plan, const vr_band* band, uint64_t seed,
                     uint32_t rate_hz) {
    memset(s, 0, sizeof *s);
    s->plan = plan;
    s->rate_hz = rate_hz;
    s->freq_hz = plan->start_hz[0];
    vr_stream_init(&s->stream, band, seed);
    vr_stream_set_format(&s->stream, VR_SAMPLES_SIGNED);
    tune(s);
}

static void advance(vh_sweeper* s) {
    const vh_sweep_plan* plan = s->plan;
    if (plan->style == INTERLEAVED) {
        /* With a 20 MHz step from 2400 MHz this gives 2400, 2405, 2420, 2425. 3ull makes the
           product 64-bit, as three times a large step would not fit in 32 bits. */
        s->freq_hz += s->second_half ? 3ull * plan->step_hz / 4 : plan->step_hz / 4;
        s->second_half = !s->second_half;
    } else {
        s->freq_hz += plan->step_hz;
    }
    /* stop_hz is excluded: a range of 2400 to 2420 MHz gives 2400 and 2405, and reaching 2420
       moves to the start of the next range. */
    if (s->freq_hz >= plan->stop_hz[s->range]) {
        s->range = (s->range + 1) % plan->range_count;
        s->freq_hz = plan->start_hz[s->range];
        s->second_half = 0;
    }
    tune(s);
}

void vh_sweeper_next_block(vh_sweeper* s, uint8_t* block) {
    int i;
    /* Done before filling, so that samples and header belong to the same tuning. */
    if (s->blocks_left == 0)
        advance(s);
    vr_stream_fill(&s->stream, block, BYTES_PER_BLOCK);
    /* The header takes the place of the block's first samples. */
    block[0] = 0x7F;
    block[1] = 0x7F;
    for (i = 0; i < 8; ++i)
        block[2 + i] = (uint8_t)(s->freq_hz >> (8 * i));
    --s->blocks_left;
}
