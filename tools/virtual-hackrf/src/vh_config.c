/* Turns configuration text and environment variables into a vh_config. The parsing functions hand
   the work to the vr_settings functions together with kDeviceSettings, which names the variables
   and supplies apply_board_setting as the handler for board keys. Band settings go into cfg->band
   through the same calls. vh_config_load writes the defaults first, so whatever the sources do not
   mention keeps a defined value. */
#define _POSIX_C_SOURCE 200809L
#include "vh_config.h"

#include <string.h>

/* hackrf_sweep sweeps up to 7250 MHz. */
static const double kMaxTunerHz = 7.25e9;

/* Shared by the two failure counts. *set tells a configured 0, which fails before the first
   transfer, from no limit at all, and is raised only once the value has parsed. */
static int parse_after(const char* key, const char* value, const char* what, int* set,
                       uint64_t* count, char* err, size_t err_size) {
    if (vr_parse_count(value, UINT64_MAX, count) != 0) {
        vr_set_error(err, err_size, "%s: %s must be a whole number", what, key);
        return -1;
    }
    *set = 1;
    return 0;
}

static int apply_board_setting(void* target, const char* key, const char* value, const char* what,
                               char* err, size_t err_size) {
    /* In the order of vh_open_error, since the position found is cast to that type: "busy" is 1,
       VH_OPEN_BUSY. */
    static const char* const kOpenErrors[] = {"none", "busy", "gone"};
    vh_config* cfg = target;
    uint64_t number;
    size_t choice;
    if (strcmp(key, "boards") == 0) {
        if (vr_parse_count(value, VH_MAX_BOARDS, &number) != 0) {
            vr_set_error(err, err_size, "%s: boards must be a whole number from 0 to %d", what,
                         VH_MAX_BOARDS);
            return -1;
        }
        /* VH_MAX_BOARDS bounds the number, as the library keeps its open flags in an array of that
           size. */
        cfg->boards = (unsigned)number;
    } else if (strcmp(key, "open_error") == 0) {
        if (vr_parse_choice(value, kOpenErrors, sizeof kOpenErrors / sizeof kOpenErrors[0],
                            &choice) != 0) {
            vr_set_error(err, err_size, "%s: open_error must be none, busy or gone", what);
            return -1;
        }
        cfg->open_error = (vh_open_error)choice;
    } else if (strcmp(key, "disconnect_after_transfers") == 0) {
        return parse_after(key, value, what, &cfg->disconnect_set, &cfg->disconnect_after_transfers,
                           err, err_size);
    } else if (strcmp(key, "stall_after_transfers") == 0) {
        return parse_after(key, value, what, &cfg->stall_set, &cfg->stall_after_transfers, err,
                           err_size);
    } else if (strcmp(key, "old_firmware") == 0) {
        if (vr_parse_count(value, 1, &number) != 0) {
            vr_set_error(err, err_size, "%s: old_firmware must be 0 or 1", what);
            return -1;
        }
        cfg->old_firmware = (int)number;
    } else {
        /* Not a board key: 1 is kept apart from -1, which means a board key with a bad value and a
           message in err. Keys such as seed, listed in kOverrides, come out here. */
        return 1;
    }
    return 0;
}

static const vr_override kOverrides[] = {
    {"VIRTUAL_HACKRF_BOARDS", "boards"},
    {"VIRTUAL_HACKRF_SEED", "seed"},
    {"VIRTUAL_HACKRF_NOISE_DBFS", "noise_dbfs"},
    {"VIRTUAL_HACKRF_DETERMINISTIC", "deterministic"},
    {"VIRTUAL_HACKRF_OPEN_ERROR", "open_error"},
    {"VIRTUAL_HACKRF_DISCONNECT_AFTER_TRANSFERS", "disconnect_after_transfers"},
    {"VIRTUAL_HACKRF_STALL_AFTER_TRANSFERS", "stall_after_transfers"},
    {"VIRTUAL_HACKRF_OLD_FIRMWARE", "old_firmware"},
};

static const vr_device_settings kDeviceSettings = {
    "VIRTUAL_HACKRF_CONFIG",
    "VIRTUAL_HACKRF_CARRIERS",
    kOverrides,
    sizeof kOverrides / sizeof kOverrides[0],
    kMaxTunerHz,
    apply_board_setting,
};

void vh_config_defaults(vh_config* cfg) {
    memset(cfg, 0, sizeof *cfg);
    cfg->boards = 1;
    /* Has to follow the memset, which would wipe the band's defaults. */
    vr_band_defaults(&cfg->band);
}

int vh_config_parse_text(vh_config* cfg, const char* text, char* err, size_t err_size) {
    return vr_settings_parse_text(&kDeviceSettings, cfg, &cfg->band, text, err, err_size);
}

int vh_config_apply_env(vh_config* cfg, vr_env_lookup lookup, char* err, size_t err_size) {
    return vr_settings_apply_env(&kDeviceSettings, cfg, &cfg->band, lookup, err, err_size);
}

int vh_config_load(vh_config* cfg, vr_env_lookup lookup, char* err, size_t err_size) {
    vh_config_defaults(cfg);
    return vr_settings_load(&kDeviceSettings, cfg, &cfg->band, lookup, err, err_size);
}
