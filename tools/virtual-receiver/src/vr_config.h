/* Configuration of the virtual receiver: what it "hears" and how many
 * receivers it pretends to have. Read from a small key = value file named by
 * VIRTUAL_RECEIVER_CONFIG, then overridden key by key from the environment. */
#ifndef VR_CONFIG_H
#define VR_CONFIG_H

#include "vr_settings.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VR_MAX_DEVICES 16

/* How opening a receiver fails, as librtlsdr reports the libusb error. */
typedef enum vr_open_error {
    VR_OPEN_OK = 0,
    VR_OPEN_ACCESS, /* libusb_open refused: LIBUSB_ERROR_ACCESS (-3), no permission */
    VR_OPEN_BUSY,   /* claiming the interface failed: LIBUSB_ERROR_BUSY (-6), in use */
    /* The kernel's DVB-T driver holds the receiver and cannot be detached:
     * librtlsdr then reports success without a device, and rtl_power carries on. */
    VR_OPEN_DRIVER,
} vr_open_error;

typedef struct vr_config {
    unsigned devices;
    vr_open_error open_error;
    /* A receiver pulled out mid-sweep: after this many reads every read fails
     * with LIBUSB_ERROR_NO_DEVICE (-4), nothing read, and tuning fails. */
    int stop_after_reads_set; /* without it the receiver never stops delivering */
    uint64_t stop_after_reads;
    /* A USB link that falls behind: every Nth read times out half-way,
     * LIBUSB_ERROR_TIMEOUT (-7) with half of the bytes. 0: never. */
    uint64_t short_read_every;
    vr_band band;
} vr_config;

void vr_config_defaults(vr_config* cfg);

/* Applies the key = value lines of a configuration file's text. Returns 0 on
 * success, else -1 with a message naming the line in err. */
int vr_config_parse_text(vr_config* cfg, const char* text, char* err, size_t err_size);

/* Applies VIRTUAL_RECEIVER_DEVICES, _SEED, _NOISE_DBFS, _DETERMINISTIC,
 * _OPEN_ERROR, _STOP_AFTER_READS, _SHORT_READ_EVERY and _CARRIERS
 * ("FREQ:LEVEL,FREQ:LEVEL", replacing all carriers). */
int vr_config_apply_env(vr_config* cfg, vr_env_lookup lookup, char* err, size_t err_size);

/* Defaults, then the file named by VIRTUAL_RECEIVER_CONFIG (if set), then the
 * environment overrides. */
int vr_config_load(vr_config* cfg, vr_env_lookup lookup, char* err, size_t err_size);

#ifdef __cplusplus
}
#endif

#endif
