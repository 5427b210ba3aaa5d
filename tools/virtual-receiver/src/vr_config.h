/* Configuration of the virtual receiver: what it "hears" and how many
 * receivers it pretends to have. Read from a small key = value file named by
 * VIRTUAL_RECEIVER_CONFIG, then overridden key by key from the environment. */
#ifndef VR_CONFIG_H
#define VR_CONFIG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VR_MAX_CARRIERS 64
#define VR_MAX_DEVICES 16

typedef struct vr_carrier {
    double freq_hz;
    double level_dbfs; /* 0 dBFS: a complex tone of full-scale amplitude */
} vr_carrier;

typedef struct vr_config {
    unsigned devices;
    int seed_set; /* without a seed each run draws one from the clock */
    uint64_t seed;
    double noise_dbfs; /* total complex noise power relative to full scale */
    int deterministic; /* every hop's block depends only on seed and centre frequency */
    unsigned carrier_count;
    vr_carrier carriers[VR_MAX_CARRIERS];
} vr_config;

/* Looks up an environment variable; NULL when it is not set. */
typedef const char* (*vr_env_lookup)(const char* name);

void vr_config_defaults(vr_config* cfg);

/* Applies the key = value lines of a configuration file's text. Returns 0 on
 * success, else -1 with a message naming the line in err. */
int vr_config_parse_text(vr_config* cfg, const char* text, char* err, size_t err_size);

/* Applies VIRTUAL_RECEIVER_DEVICES, _SEED, _NOISE_DBFS, _DETERMINISTIC and
 * _CARRIERS ("FREQ:LEVEL,FREQ:LEVEL", replacing all carriers). */
int vr_config_apply_env(vr_config* cfg, vr_env_lookup lookup, char* err, size_t err_size);

/* Defaults, then the file named by VIRTUAL_RECEIVER_CONFIG (if set), then the
 * environment overrides. */
int vr_config_load(vr_config* cfg, vr_env_lookup lookup, char* err, size_t err_size);

#ifdef __cplusplus
}
#endif

#endif
