#define _POSIX_C_SOURCE 200809L
#include "vr_signal.h"

#include <math.h>
#include <string.h>

static const double kPi = 3.14159265358979323846;
/* Amplitude of a full-scale tone in code steps, for both sample formats. */
static const double kFullScale = 127.5;

static uint64_t splitmix64(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static uint64_t rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

/* xoshiro256+: fast, and its upper 53 bits are all a double needs. */
static uint64_t next_random(uint64_t rng[4]) {
    uint64_t result = rng[0] + rng[3];
    uint64_t t = rng[1] << 17;
    rng[2] ^= rng[0];
    rng[3] ^= rng[1];
    rng[1] ^= rng[2];
    rng[0] ^= rng[3];
    rng[2] ^= t;
    rng[3] = rotl(rng[3], 45);
    return result;
}

static void seed_random(uint64_t rng[4], uint64_t seed) {
    int i;
    for (i = 0; i < 4; ++i)
        rng[i] = splitmix64(&seed);
}

static void update_carriers(vr_stream* s, int restart_phases, uint64_t* phase_state) {
    const vr_band* band = s->band;
    double lo = (double)s->centre_hz / (1.0 + (double)s->ppm * 1e-6);
    double half = (double)s->rate_hz / 2.0;
    unsigned i;
    s->active = 0;
    if (s->rate_hz == 0)
        return;
    for (i = 0; i < band->carrier_count; ++i) {
        double offset = band->carriers[i].freq_hz - lo;
        double turn, phase;
        unsigned k = s->active;
        /* Outside the passband the tuner's filter removes the carrier. */
        if (offset <= -half || offset >= half)
            continue;
        turn = 2.0 * kPi * offset / (double)s->rate_hz;
        phase = restart_phases ? 2.0 * kPi * (double)(splitmix64(phase_state) >> 11) * 0x1.0p-53
                               : 2.0 * kPi * (double)(next_random(s->rng) >> 11) * 0x1.0p-53;
        s->amplitude[k] = kFullScale * pow(10.0, band->carriers[i].level_dbfs / 20.0);
        s->re[k] = s->amplitude[k] * cos(phase);
        s->im[k] = s->amplitude[k] * sin(phase);
        s->step_re[k] = cos(turn);
        s->step_im[k] = sin(turn);
        ++s->active;
    }
}

void vr_stream_init(vr_stream* s, const vr_band* band, uint64_t seed) {
    memset(s, 0, sizeof *s);
    s->band = band;
    s->format = VR_SAMPLES_UNSIGNED;
    s->seed = seed;
    s->rate_hz = 2048000;
    /* Noise power P (relative to a full-scale tone) splits evenly over I and Q. */
    s->noise_sigma = kFullScale * pow(10.0, band->noise_dbfs / 20.0) / sqrt(2.0);
    seed_random(s->rng, seed);
}

void vr_stream_set_format(vr_stream* s, vr_sample_format format) {
    s->format = format;
}

/* Deterministic mode: noise generator and carrier phases restart from a state
 * that depends only on the seed and the centre frequency. */
static void restart(vr_stream* s) {
    uint64_t mix = s->seed ^ (s->centre_hz * 0xD1B54A32D192ED03ull);
    uint64_t phase_state = splitmix64(&mix);
    seed_random(s->rng, splitmix64(&mix));
    s->has_pending = 0;
    update_carriers(s, 1, &phase_state);
}

void vr_stream_tune(vr_stream* s, uint64_t centre_hz, uint32_t rate_hz, int ppm) {
    s->centre_hz = centre_hz;
    s->rate_hz = rate_hz;
    s->ppm = ppm;
    if (s->band->deterministic)
        restart(s);
    else
        update_carriers(s, 0, NULL);
}

static uint8_t quantise(vr_sample_format format, double x) {
    double code;
    if (format == VR_SAMPLES_UNSIGNED) {
        /* Code c stands for c - 127.5, so the nearest code is floor(x + 128). */
        code = floor(x + 128.0);
        if (code < 0.0)
            return 0;
        if (code > 255.0)
            return 255;
        return (uint8_t)code;
    }
    /* Code c stands for c: the nearest is floor(x + 0.5), sent as its two's
     * complement byte. */
    code = floor(x + 0.5);
    if (code < -128.0)
        code = -128.0;
    if (code > 127.0)
        code = 127.0;
    return (uint8_t)(int8_t)code;
}

/* One complex sample: carriers advanced by one step, plus noise. */
static void next_sample(vr_stream* s, uint8_t* i_code, uint8_t* q_code) {
    double i_value = 0.0, q_value = 0.0;
    unsigned k;
    if (s->noise_sigma > 0.0) {
        /* Box-Muller: one pair of normal values gives I and Q noise. */
        double u1 = (double)((next_random(s->rng) >> 11) + 1) * 0x1.0p-53;
        double u2 = (double)(next_random(s->rng) >> 11) * 0x1.0p-53;
        double r = s->noise_sigma * sqrt(-2.0 * log(u1));
        i_value = r * cos(2.0 * kPi * u2);
        q_value = r * sin(2.0 * kPi * u2);
    }
    for (k = 0; k < s->active; ++k) {
        double re = s->re[k], im = s->im[k];
        i_value += re;
        q_value += im;
        s->re[k] = re * s->step_re[k] - im * s->step_im[k];
        s->im[k] = re * s->step_im[k] + im * s->step_re[k];
    }
    *i_code = quantise(s->format, i_value);
    *q_code = quantise(s->format, q_value);
}

void vr_stream_fill(vr_stream* s, uint8_t* buf, size_t len) {
    size_t pos = 0;
    unsigned k;
    if (len == 0)
        return;
    /* rtl_power reads a hop several times when a sweep is shorter than its
     * integration interval, how often depending on timing; identical reads keep
     * its averages, and so the file, independent of that. */
    if (s->band->deterministic)
        restart(s);
    if (s->has_pending) {
        buf[pos++] = s->pending;
        s->has_pending = 0;
    }
    while (pos + 1 < len) {
        next_sample(s, &buf[pos], &buf[pos + 1]);
        pos += 2;
    }
    if (pos < len) {
        next_sample(s, &buf[pos], &s->pending);
        s->has_pending = 1;
    }
    /* Rounding errors of the rotation would slowly change a carrier's level;
     * pull each phasor back to its amplitude once per read. */
    for (k = 0; k < s->active; ++k) {
        double magnitude = sqrt(s->re[k] * s->re[k] + s->im[k] * s->im[k]);
        if (magnitude > 0.0) {
            s->re[k] *= s->amplitude[k] / magnitude;
            s->im[k] *= s->amplitude[k] / magnitude;
        }
    }
}
