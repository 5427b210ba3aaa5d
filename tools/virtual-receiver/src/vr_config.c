/* Plugs the receiver's own keys into the shared settings reader: a constant table hands over
   variable names, the frequency limit and a callback, and the public functions forward to the
   reader with it. The configuration travels twice, once untyped for the callback and once as its
   embedded band. Parsing and overriding build on what it already holds, so defaults have to be set
   first. */
#define _POSIX_C_SOURCE 200809L
#include "vr_config.h"

#include <string.h>

/* The tuner's frequency is an unsigned 32-bit number of Hz. */
static const double kMaxTunerHz = 4294967295.0;

/* Asked only after the band has declined a key; the 1 for an unfamiliar key lets the caller report
   it as unknown. */
static int apply_device_setting(void* target, const char* key, const char* value, const char* what,
                                char* err, size_t err_size) {
    /* Order must match vr_open_error, because the position is cast to it: "busy" is found at 2,
       which is VR_OPEN_BUSY. */
    static const char* const kOpenErrors[] = {"none", "access", "busy", "driver"};
    vr_config* cfg = target;
    uint64_t number;
    size_t choice;
    if (strcmp(key, "devices") == 0) {
        if (vr_parse_count(value, VR_MAX_DEVICES, &number) != 0) {
            vr_set_error(err, err_size, "%s: devices must be a whole number from 0 to %d", what,
                         VR_MAX_DEVICES);
            return -1;
        }
        cfg->devices = (unsigned)number;
    } else if (strcmp(key, "open_error") == 0) {
        if (vr_parse_choice(value, kOpenErrors, sizeof kOpenErrors / sizeof kOpenErrors[0],
                            &choice) != 0) {
            vr_set_error(err, err_size, "%s: open_error must be none, access, busy or driver",
                         what);
            return -1;
        }
        cfg->open_error = (vr_open_error)choice;
    } else if (strcmp(key, "stop_after_reads") == 0) {
        if (vr_parse_count(value, UINT64_MAX, &number) != 0) {
            vr_set_error(err, err_size, "%s: stop_after_reads must be a whole number", what);
            return -1;
        }
        cfg->stop_after_reads = number;
        /* The flag is needed because 0 is a valid limit: the very first read then fails. */
        cfg->stop_after_reads_set = 1;
    } else if (strcmp(key, "short_read_every") == 0) {
        if (vr_parse_count(value, UINT64_MAX, &number) != 0) {
            vr_set_error(err, err_size, "%s: short_read_every must be a whole number", what);
            return -1;
        }
        /* A value of 4 shortens reads 4, 8, 12 and so on. */
        cfg->short_read_every = number;
    } else {
        return 1;
    }
    return 0;
}

/* Carriers have no row here: their variable holds a whole list and is parsed separately. */
static const vr_override kOverrides[] = {
    {"VIRTUAL_RECEIVER_DEVICES", "devices"},
    {"VIRTUAL_RECEIVER_SEED", "seed"},
    {"VIRTUAL_RECEIVER_NOISE_DBFS", "noise_dbfs"},
    {"VIRTUAL_RECEIVER_DETERMINISTIC", "deterministic"},
    {"VIRTUAL_RECEIVER_OPEN_ERROR", "open_error"},
    {"VIRTUAL_RECEIVER_STOP_AFTER_READS", "stop_after_reads"},
    {"VIRTUAL_RECEIVER_SHORT_READ_EVERY", "short_read_every"},
};

static const vr_device_settings kDeviceSettings = {
    "VIRTUAL_RECEIVER_CONFIG",
    "VIRTUAL_RECEIVER_CARRIERS",
    kOverrides,
    sizeof kOverrides / sizeof kOverrides[0],
    kMaxTunerHz,
    apply_device_setting,
};

void vr_config_defaults(vr_config* cfg) {
    /* Clears the band as well, so the band's defaults must come after it. */
    memset(cfg, 0, sizeof *cfg);
    cfg->devices = 1;
    vr_band_defaults(&cfg->band);
}

int vr_config_parse_text(vr_config* cfg, const char* text, char* err, size_t err_size) {
    return vr_settings_parse_text(&kDeviceSettings, cfg, &cfg->band, text, err, err_size);
}

int vr_config_apply_env(vr_config* cfg, vr_env_lookup lookup, char* err, size_t err_size) {
    return vr_settings_apply_env(&kDeviceSettings, cfg, &cfg->band, lookup, err, err_size);
}

int vr_config_load(vr_config* cfg, vr_env_lookup lookup, char* err, size_t err_size) {
    /* On failure cfg can keep settings applied before the error; load_configuration therefore
       resets it. */
    vr_config_defaults(cfg);
    return vr_settings_load(&kDeviceSettings, cfg, &cfg->band, lookup, err, err_size);
}
