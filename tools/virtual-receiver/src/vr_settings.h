/* The settings of the virtual devices (this receiver and the virtual HackRF):
 * the band both of them hear (carriers, noise, seed) and the reading of a
 * key = value file overridden key by key from the environment. Each device
 * adds its own keys through a vr_device_settings. */
#ifndef VR_SETTINGS_H
#define VR_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VR_MAX_CARRIERS 64

typedef struct vr_carrier {
    double freq_hz;
    double level_dbfs; /* 0 dBFS: a complex tone of full-scale amplitude */
} vr_carrier;

/* What a virtual device hears. */
typedef struct vr_band {
    int seed_set; /* without a seed each run draws one from the clock */
    uint64_t seed;
    double noise_dbfs; /* total complex noise power relative to full scale */
    int deterministic; /* every block depends only on seed and tuned frequency */
    unsigned carrier_count;
    vr_carrier carriers[VR_MAX_CARRIERS];
} vr_band;

/* Looks up an environment variable; NULL when it is not set. */
typedef const char* (*vr_env_lookup)(const char* name);

/* Applies one device key to the configuration cfg; "what" names the origin
 * (a file line or a variable) for messages. Returns 0, -1 with a message in
 * err, or 1 when key is not one of the device's keys. */
typedef int (*vr_setting_fn)(void* cfg, const char* key, const char* value, const char* what,
                             char* err, size_t err_size);

typedef struct vr_override {
    const char* variable;
    const char* key;
} vr_override;

/* How a device reads its settings. */
typedef struct vr_device_settings {
    const char* config_variable;   /* names the file, e.g. VIRTUAL_RECEIVER_CONFIG */
    const char* carriers_variable; /* "FREQ:LEVEL,..." replacing the file's carriers */
    const vr_override* overrides;  /* variables for single keys, band keys included */
    size_t override_count;
    double max_freq_hz; /* highest carrier frequency the device can tune to */
    vr_setting_fn apply;
} vr_device_settings;

void vr_set_error(char* err, size_t err_size, const char* fmt, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* A whole number from 0 to max, blanks around it allowed. 0 or -1. */
int vr_parse_count(const char* text, uint64_t max, uint64_t* out);

/* One of names (a word, blanks around it allowed); its position in index. */
int vr_parse_choice(const char* text, const char* const* names, size_t count, size_t* index);

void vr_band_defaults(vr_band* band);

/* The seed of a run: the configured one, else one drawn from the clock and
 * the process id. */
uint64_t vr_band_run_seed(const vr_band* band);

/* The band's keys: seed, noise_dbfs, deterministic, carrier. Returns 0, -1
 * with a message in err, or 1 when key is none of them. */
int vr_band_setting(vr_band* band, double max_freq_hz, const char* key, const char* value,
                    const char* what, char* err, size_t err_size);

/* Applies the key = value lines of a configuration file's text ('#' starts a
 * comment): band keys to band, the others through device->apply. Returns 0, or
 * -1 with a message naming the line in err. */
int vr_settings_parse_text(const vr_device_settings* device, void* cfg, vr_band* band,
                           const char* text, char* err, size_t err_size);

/* Applies the device's variables that are set, then the carrier list. */
int vr_settings_apply_env(const vr_device_settings* device, void* cfg, vr_band* band,
                          vr_env_lookup lookup, char* err, size_t err_size);

/* The file named by device->config_variable (if set), then the environment.
 * The caller sets the defaults first. */
int vr_settings_load(const vr_device_settings* device, void* cfg, vr_band* band,
                     vr_env_lookup lookup, char* err, size_t err_size);

#ifdef __cplusplus
}
#endif

#endif
