/* The I/Q stream of one virtual device: configured carriers as complex tones
 * plus complex Gaussian noise, quantised to interleaved 8-bit samples: the
 * RTL2832U's unsigned format (sample value = code - 127.5) or the HackRF's
 * signed one (sample value = code). */
#ifndef VR_SIGNAL_H
#define VR_SIGNAL_H

#include "vr_settings.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum vr_sample_format {
    VR_SAMPLES_UNSIGNED, /* RTL2832U: code c stands for c - 127.5 */
    VR_SAMPLES_SIGNED,   /* HackRF: two's complement, code c stands for c */
} vr_sample_format;

typedef struct vr_stream {
    const vr_band* band;
    vr_sample_format format;
    uint64_t seed;
    uint64_t centre_hz;
    uint32_t rate_hz;
    int ppm;
    uint64_t rng[4];
    double noise_sigma; /* per component, in code steps */
    /* Carriers inside the passband: current phasor (amplitude folded in) and
     * its rotation per sample. */
    unsigned active;
    double amplitude[VR_MAX_CARRIERS];
    double re[VR_MAX_CARRIERS], im[VR_MAX_CARRIERS];
    double step_re[VR_MAX_CARRIERS], step_im[VR_MAX_CARRIERS];
    /* After a read of odd length: the Q byte of the sample whose I byte ended it. */
    int has_pending;
    uint8_t pending;
} vr_stream;

/* Unsigned samples, tuned to 0 Hz at 2.048 MHz until vr_stream_tune. */
void vr_stream_init(vr_stream* s, const vr_band* band, uint64_t seed);

void vr_stream_set_format(vr_stream* s, vr_sample_format format);

/* Tunes to a centre frequency at a sample rate with a frequency correction.
 * The virtual crystal is exact, so a correction of N ppm moves the local
 * oscillator to centre / (1 + N * 1e-6), as a real receiver would move. */
void vr_stream_tune(vr_stream* s, uint64_t centre_hz, uint32_t rate_hz, int ppm);

/* Fills exactly len bytes. In deterministic mode every read starts afresh
 * from a state that depends only on the seed and the centre frequency, so a
 * read's bytes depend only on seed, centre frequency, sample rate, correction
 * and length. */
void vr_stream_fill(vr_stream* s, uint8_t* buf, size_t len);

#ifdef __cplusplus
}
#endif

#endif
