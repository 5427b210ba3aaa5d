/* The libhackrf entry points that hackrf_sweep uses, served by virtual HackRF
 * One boards. A board in sweep mode streams the blocks of vh_sweep.c from a
 * thread of its own, one transfer of 16 blocks at a time handed to the
 * receive callback, as libhackrf's transfer thread does, until the board is
 * closed. Settings the signal does not model (gains, amplifier, antenna
 * power, baseband filter) are checked as the library checks them and
 * remembered. The configured failures return libhackrf's codes; its error
 * names are the library's own texts. */
#define _POSIX_C_SOURCE 200809L
#include "vh_config.h"
#include "vh_sweep.h"

#include <libhackrf/hackrf.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define VH_EXPORT __attribute__((visibility("default")))

/* libhackrf's transfers are 256 KiB: 16 blocks. */
enum { kBlocksPerTransfer = 16, kTransferBytes = kBlocksPerTransfer * BYTES_PER_BLOCK };

/* The libusb errors libhackrf passes on for the configured failures. */
enum { kLibusbErrorNoDevice = -4, kLibusbErrorBusy = -6 };

/* One open board, allocated by hackrf_open_by_serial and freed by hackrf_close. The plan, sweeper
   and callback are written before the streaming thread is created and are read by it without the
   lock; closing and streaming are what the two threads exchange while it runs. */
struct hackrf_device {
    unsigned index;
    uint32_t rate_hz;
    uint32_t baseband_hz;
    uint32_t lna_db;
    uint32_t vga_db;
    uint8_t amp;
    uint8_t antenna;
    /* Set by the first hackrf_init_sweep that succeeds; hackrf_start_rx_sweep refuses to run
       without it. */
    int plan_set;
    vh_sweep_plan plan;
    vh_sweeper sweeper;
    /* One buffer of kTransferBytes, refilled for each transfer, so its contents hold only until
       the callback returns. */
    uint8_t* transfer_buffer;

    hackrf_sample_block_cb_fn callback;
    void* rx_ctx;
    pthread_t thread;
    /* Whether there is a thread to join, not whether it still streams: it stays 1 after the thread
       has ended by itself, so that closing still joins it. */
    int thread_started;
    /* Shared with the streaming thread, under lock. */
    pthread_mutex_t lock;
    pthread_cond_t wake;
    int closing;
    int streaming;
};

/* Loading happens once per process, so later changes to the environment have no effect and all
   threads see the same settings. */
static pthread_once_t g_config_once = PTHREAD_ONCE_INIT;
static vh_config g_config;
static uint64_t g_run_seed;

static pthread_mutex_t g_boards_lock = PTHREAD_MUTEX_INITIALIZER;
static int g_board_open[VH_MAX_BOARDS];
static unsigned g_open_count;
/* As libhackrf: the libusb error behind the last HACKRF_ERROR_LIBUSB. */
static int g_last_libusb_error;

static const char* lookup_environment(const char* name) {
    return getenv(name);
}

/* Runs under pthread_once through configuration(), so g_config and g_run_seed are complete before
   a reader gets them and are not written afterwards. */
static void load_configuration(void) {
    char error[512];
    if (vh_config_load(&g_config, lookup_environment, error, sizeof error) != 0) {
        /* Loud, and no board: a mistyped configuration must not pass for a
         * working one. */
        fprintf(stderr, "virtual HackRF: %s\n", error);
        /* A failed load may have applied some settings already, so start again from the defaults;
           with no boards, find_board then answers -1 to every request. */
        vh_config_defaults(&g_config);
        g_config.boards = 0;
    }
    g_run_seed = vr_band_run_seed(&g_config.band);
}

static const vh_config* configuration(void) {
    pthread_once(&g_config_once, load_configuration);
    return &g_config;
}

/* 32 hexadecimal digits, as a HackRF One reports its serial number. */
static void board_serial(unsigned index, char serial[33]) {
    /* 28 fixed digits and the index as four make 32, which with the terminator fill serial
       exactly. Board 1 ends in 0001. */
    snprintf(serial, 33, "0000000000000000564841434b52%04x", index & 0xFFFFu);
}

/* libhackrf matches the end of the serial number, so a short one works. */
static int find_board(const vh_config* cfg, const char* desired) {
    unsigned i;
    size_t length;
    if (desired == NULL)
        return cfg->boards > 0 ? 0 : -1;
    length = strlen(desired);
    /* A longer string would put the start of the comparison below in front of serial. */
    if (length > 32)
        return -1;
    for (i = 0; i < cfg->boards; ++i) {
        char serial[33];
        board_serial(i, serial);
        /* Compares the last digits only: "0001" has 4, so the comparison starts at serial + 28 and
           board 1 matches. A suffix that fits several boards gives the lowest index. */
        if (strcmp(serial + 32 - length, desired) == 0)
            return (int)i;
    }
    return -1;
}

VH_EXPORT int hackrf_init(void) {
    configuration();
    return HACKRF_SUCCESS;
}

VH_EXPORT int hackrf_exit(void) {
    int result;
    pthread_mutex_lock(&g_boards_lock);
    result = g_open_count > 0 ? HACKRF_ERROR_NOT_LAST_DEVICE : HACKRF_SUCCESS;
    pthread_mutex_unlock(&g_boards_lock);
    return result;
}

/* Notes which libusb error lies behind the general code, for hackrf_error_name to turn into text
   later. */
static int libusb_failure(int libusb_error) {
    g_last_libusb_error = libusb_error;
    return HACKRF_ERROR_LIBUSB;
}

/* Looks up the board, applies the configured failure, allocates, and claims the board last.
   *device stays NULL on every failure after the argument check, and whatever was allocated is
   freed. */
VH_EXPORT int hackrf_open_by_serial(const char* const desired_serial_number,
                                    hackrf_device** device) {
    const vh_config* cfg = configuration();
    hackrf_device* dev;
    int index;
    if (device == NULL)
        return HACKRF_ERROR_INVALID_PARAM;
    *device = NULL;
    index = find_board(cfg, desired_serial_number);
    if (index < 0)
        return HACKRF_ERROR_NOT_FOUND;
    /* Checked after the lookup, so an absent board is still reported as not found rather than busy
       or gone. */
    switch (cfg->open_error) {
    case VH_OPEN_BUSY:
        return libusb_failure(kLibusbErrorBusy);
    case VH_OPEN_GONE:
        return libusb_failure(kLibusbErrorNoDevice);
    case VH_OPEN_OK:
        break;
    }
    dev = calloc(1, sizeof *dev);
    if (dev == NULL)
        return HACKRF_ERROR_NO_MEM;
    dev->transfer_buffer = malloc(kTransferBytes);
    if (dev->transfer_buffer == NULL) {
        free(dev);
        return HACKRF_ERROR_NO_MEM;
    }
    /* Test and claim happen under one lock, so that of two threads opening the same board just one
       succeeds. */
    pthread_mutex_lock(&g_boards_lock);
    if (g_board_open[index]) {
        /* The other opener has claimed the USB interface. */
        pthread_mutex_unlock(&g_boards_lock);
        free(dev->transfer_buffer);
        free(dev);
        return libusb_failure(kLibusbErrorBusy);
    }
    g_board_open[index] = 1;
    ++g_open_count;
    pthread_mutex_unlock(&g_boards_lock);
    dev->index = (unsigned)index;
    dev->rate_hz = 10000000; /* the firmware's rate after reset */
    pthread_mutex_init(&dev->lock, NULL);
    pthread_cond_init(&dev->wake, NULL);
    *device = dev;
    return HACKRF_SUCCESS;
}

/* Works whether or not a thread was started, and after one that ended by itself. The broadcast
   wakes a thread parked in wait_for_close; a streaming one sees closing before its next transfer. */
static void stop_streaming(hackrf_device* dev) {
    pthread_mutex_lock(&dev->lock);
    dev->closing = 1;
    pthread_cond_broadcast(&dev->wake);
    pthread_mutex_unlock(&dev->lock);
    if (dev->thread_started) {
        /* Joined after the lock is released, because the thread takes that lock on its way out. */
        pthread_join(dev->thread, NULL);
        dev->thread_started = 0;
    }
}

/* Must not be called from the receive callback, which runs on the thread being joined. The thread
   has to be gone before the lock is destroyed and the buffer freed, since it uses both. */
VH_EXPORT int hackrf_close(hackrf_device* device) {
    if (device == NULL)
        return HACKRF_SUCCESS;
    stop_streaming(device);
    pthread_mutex_lock(&g_boards_lock);
    g_board_open[device->index] = 0;
    --g_open_count;
    pthread_mutex_unlock(&g_boards_lock);
    pthread_cond_destroy(&device->wake);
    pthread_mutex_destroy(&device->lock);
    free(device->transfer_buffer);
    free(device);
    return HACKRF_SUCCESS;
}

VH_EXPORT int hackrf_set_sample_rate_manual(hackrf_device* device, const uint32_t freq_hz,
                                            const uint32_t divider) {
    if (device == NULL || divider == 0 || freq_hz / divider == 0)
        return HACKRF_ERROR_INVALID_PARAM;
    /* Whole-number division, so 20000000 with divider 1 gives 20 MHz. The rate is handed to the
       sweeper when streaming starts, so a later change does not reach a running sweep. */
    device->rate_hz = freq_hz / divider;
    return HACKRF_SUCCESS;
}

VH_EXPORT int hackrf_set_baseband_filter_bandwidth(hackrf_device* device,
                                                   const uint32_t bandwidth_hz) {
    if (device == NULL)
        return HACKRF_ERROR_INVALID_PARAM;
    device->baseband_hz = bandwidth_hz;
    return HACKRF_SUCCESS;
}

/* 0-40 dB in 8 dB steps; the step below is taken. */
VH_EXPORT int hackrf_set_lna_gain(hackrf_device* device, uint32_t value) {
    if (device == NULL || value > 40)
        return HACKRF_ERROR_INVALID_PARAM;
    /* Clears the low three bits: 39 becomes 32. */
    device->lna_db = value & ~0x07u;
    return HACKRF_SUCCESS;
}

/* 0-62 dB in 2 dB steps; the step below is taken. */
VH_EXPORT int hackrf_set_vga_gain(hackrf_device* device, uint32_t value) {
    if (device == NULL || value > 62)
        return HACKRF_ERROR_INVALID_PARAM;
    device->vga_db = value & ~0x01u;
    return HACKRF_SUCCESS;
}

VH_EXPORT int hackrf_set_amp_enable(hackrf_device* device, const uint8_t value) {
    if (device == NULL)
        return HACKRF_ERROR_INVALID_PARAM;
    device->amp = value ? 1 : 0;
    return HACKRF_SUCCESS;
}

VH_EXPORT int hackrf_set_antenna_enable(hackrf_device* device, const uint8_t value) {
    if (device == NULL)
        return HACKRF_ERROR_INVALID_PARAM;
    device->antenna = value ? 1 : 0;
    return HACKRF_SUCCESS;
}

VH_EXPORT int hackrf_init_sweep(hackrf_device* device, const uint16_t* frequency_list,
                                const int num_ranges, const uint32_t num_bytes,
                                const uint32_t step_width, const uint32_t offset,
                                const enum sweep_style style) {
    int result;
    if (device == NULL)
        return HACKRF_ERROR_INVALID_PARAM;
    if (configuration()->old_firmware)
        return HACKRF_ERROR_USB_API_VERSION;
    result = vh_sweep_plan_init(&device->plan, frequency_list, num_ranges, num_bytes, step_width,
                                offset, style);
    /* A rejected plan leaves an earlier one in force, as vh_sweep_plan_init checks everything
       before it writes. */
    if (result == HACKRF_SUCCESS)
        device->plan_set = 1;
    return result;
}

/* Parks the thread of a hung board until the board is closed. */
static void wait_for_close(hackrf_device* dev) {
    pthread_mutex_lock(&dev->lock);
    while (!dev->closing)
        pthread_cond_wait(&dev->wake, &dev->lock);
    pthread_mutex_unlock(&dev->lock);
}

/* Sends transfers until the board is closed, disconnected or told to stop by the callback, and
   then clears streaming. The callback runs here without the lock held, so it may call
   hackrf_is_streaming. */
static void* stream_transfers(void* arg) {
    hackrf_device* dev = arg;
    const vh_config* cfg = configuration();
    uint64_t transfers = 0;
    for (;;) {
        hackrf_transfer transfer;
        int closing, i;
        pthread_mutex_lock(&dev->lock);
        closing = dev->closing;
        pthread_mutex_unlock(&dev->lock);
        if (closing)
            break;
        /* transfers counts those already delivered: with a limit of 2, two go out and the third
           round ends here; 0 delivers none. Disconnecting is tested first, so it wins over a stall
           at the same count. */
        if (cfg->disconnect_set && transfers >= cfg->disconnect_after_transfers)
            break;
        if (cfg->stall_set && transfers >= cfg->stall_after_transfers) {
            /* streaming is left at 1, so hackrf_is_streaming keeps answering HACKRF_TRUE while
               nothing arrives. */
            wait_for_close(dev);
            return NULL;
        }
        for (i = 0; i < kBlocksPerTransfer; ++i)
            vh_sweeper_next_block(&dev->sweeper,
                                  dev->transfer_buffer + (size_t)i * BYTES_PER_BLOCK);
        transfer.device = dev;
        transfer.buffer = dev->transfer_buffer;
        transfer.buffer_length = kTransferBytes;
        transfer.valid_length = kTransferBytes;
        transfer.rx_ctx = dev->rx_ctx;
        transfer.tx_ctx = NULL;
        /* A callback that returns non-zero asks for no more transfers. */
        if (dev->callback(&transfer) != 0)
            break;
        ++transfers;
    }
    pthread_mutex_lock(&dev->lock);
    dev->streaming = 0;
    pthread_mutex_unlock(&dev->lock);
    return NULL;
}

VH_EXPORT int hackrf_start_rx_sweep(hackrf_device* device, hackrf_sample_block_cb_fn callback,
                                    void* rx_ctx) {
    const vh_config* cfg = configuration();
    if (device == NULL || callback == NULL || !device->plan_set)
        return HACKRF_ERROR_INVALID_PARAM;
    /* thread_started is cleared only on closing, so a board streams once per opening, even if its
       stream has already ended. */
    if (device->thread_started)
        return HACKRF_ERROR_BUSY;
    /* Each board of a run gets its own noise. */
    vh_sweeper_init(&device->sweeper, &device->plan, &cfg->band,
                    g_run_seed + 0x9E3779B97F4A7C15ull * device->index, device->rate_hz);
    device->callback = callback;
    device->rx_ctx = rx_ctx;
    /* No thread exists yet, so these need no lock. streaming has to be 1 before the thread runs,
       or the 0 of a stream that ends at once could be overwritten. */
    device->closing = 0;
    device->streaming = 1;
    if (pthread_create(&device->thread, NULL, stream_transfers, device) != 0) {
        device->streaming = 0;
        return HACKRF_ERROR_THREAD;
    }
    device->thread_started = 1;
    return HACKRF_SUCCESS;
}

VH_EXPORT int hackrf_is_streaming(hackrf_device* device) {
    int streaming;
    if (device == NULL)
        return HACKRF_ERROR_INVALID_PARAM;
    if (!device->thread_started)
        return HACKRF_ERROR_STREAMING_THREAD_ERR;
    pthread_mutex_lock(&device->lock);
    streaming = device->streaming;
    pthread_mutex_unlock(&device->lock);
    return streaming ? HACKRF_TRUE : HACKRF_ERROR_STREAMING_STOPPED;
}

static const char* libusb_error_text(int code) {
    switch (code) {
    case kLibusbErrorNoDevice:
        return "No such device (it may have been disconnected)";
    case kLibusbErrorBusy:
        return "Resource busy";
    default:
        return "USB error";
    }
}

VH_EXPORT const char* hackrf_error_name(enum hackrf_error errcode) {
    switch (errcode) {
    case HACKRF_SUCCESS:
        return "HACKRF_SUCCESS";
    case HACKRF_TRUE:
        return "HACKRF_TRUE";
    case HACKRF_ERROR_INVALID_PARAM:
        return "invalid parameter(s)";
    case HACKRF_ERROR_NOT_FOUND:
        return "HackRF not found";
    case HACKRF_ERROR_BUSY:
        return "HackRF busy";
    case HACKRF_ERROR_NO_MEM:
        return "insufficient memory";
    case HACKRF_ERROR_LIBUSB:
        /* The code alone does not say which failure it was, so the text depends on the latest
           libusb_failure call. */
        return libusb_error_text(g_last_libusb_error);
    case HACKRF_ERROR_THREAD:
        return "transfer thread error";
    case HACKRF_ERROR_STREAMING_THREAD_ERR:
        return "streaming thread encountered an error";
    case HACKRF_ERROR_STREAMING_STOPPED:
        return "streaming stopped";
    case HACKRF_ERROR_STREAMING_EXIT_CALLED:
        return "streaming terminated";
    case HACKRF_ERROR_USB_API_VERSION:
        return "feature not supported by installed firmware";
    case HACKRF_ERROR_NOT_LAST_DEVICE:
        return "one or more HackRFs still in use";
    case HACKRF_ERROR_OTHER:
        return "unspecified error";
    }
    return "unknown error code";
}
