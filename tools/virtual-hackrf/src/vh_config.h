/* Configuration of the virtual HackRF: what it "hears", how many boards it
 * pretends to have and how they fail. Read from a small key = value file
 * named by VIRTUAL_HACKRF_CONFIG, then overridden key by key from the
 * environment; the band keys are the virtual receiver's. */
#ifndef VH_CONFIG_H
#define VH_CONFIG_H

#include "vr_settings.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VH_MAX_BOARDS 8

/* How opening a board fails. libhackrf reports both as HACKRF_ERROR_LIBUSB
 * and names the libusb error it met. */
typedef enum vh_open_error {
    VH_OPEN_OK = 0,
    VH_OPEN_BUSY, /* claiming the interface: LIBUSB_ERROR_BUSY (-6), another program has it */
    VH_OPEN_GONE, /* unplugged while opening: LIBUSB_ERROR_NO_DEVICE (-4) */
} vh_open_error;

typedef struct vh_config {
    unsigned boards;
    vh_open_error open_error;
    /* Unplugged mid-sweep: after this many transfers the USB transfers fail
     * and streaming stops. */
    int disconnect_set;
    uint64_t disconnect_after_transfers;
    /* Hung: after this many transfers the board stays connected and streaming
     * but delivers nothing more. */
    int stall_set;
    uint64_t stall_after_transfers;
    /* Firmware older than sweep mode: hackrf_init_sweep fails with
     * HACKRF_ERROR_USB_API_VERSION. */
    int old_firmware;
    vr_band band;
} vh_config;

/* One board, noise at -40 dBFS, no carriers, no failures. */
void vh_config_defaults(vh_config* cfg);

/* Applies the key = value lines of a configuration file's text. Returns 0 on
 * success, else -1 with a message naming the line in err. */
int vh_config_parse_text(vh_config* cfg, const char* text, char* err, size_t err_size);

/* Applies VIRTUAL_HACKRF_BOARDS, _SEED, _NOISE_DBFS, _DETERMINISTIC,
 * _OPEN_ERROR, _DISCONNECT_AFTER_TRANSFERS, _STALL_AFTER_TRANSFERS,
 * _OLD_FIRMWARE and _CARRIERS ("FREQ:LEVEL,FREQ:LEVEL", replacing all
 * carriers). */
int vh_config_apply_env(vh_config* cfg, vr_env_lookup lookup, char* err, size_t err_size);

/* Defaults, then the file named by VIRTUAL_HACKRF_CONFIG (if set), then the
 * environment overrides. */
int vh_config_load(vh_config* cfg, vr_env_lookup lookup, char* err, size_t err_size);

#ifdef __cplusplus
}
#endif

#endif
