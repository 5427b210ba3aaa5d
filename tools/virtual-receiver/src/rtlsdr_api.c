/* The librtlsdr entry points that rtl_power uses, served by virtual receivers.
 * Each receiver reports an R820T tuner and streams the synthetic signal of
 * vr_signal.c; settings the signal does not model (gain, bias tee, offset
 * tuning, direct sampling) are accepted and remembered. The configured
 * failures return librtlsdr's codes (libusb's errors passed through) and print
 * what librtlsdr itself prints on standard error. */
#define _POSIX_C_SOURCE 200809L
#define rtlsdr_EXPORTS 1 /* the header then marks the functions for export */
#include "vr_config.h"
#include "vr_signal.h"

#include <errno.h>
#include <pthread.h>
#include <rtl-sdr.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct rtlsdr_dev {
    uint32_t index;
    uint32_t centre_hz;
    uint32_t rate_hz;
    int ppm;
    int manual_gain;
    int gain_tenths_db;
    int direct_sampling;
    int offset_tuning;
    int bias_tee;
    uint64_t reads; /* rtlsdr_read_sync calls so far */
    int gone;       /* pulled out: every transfer fails from now on */
    vr_stream stream;
};

/* libusb's error codes, which librtlsdr returns unchanged. */
enum {
    kLibusbErrorIo = -1,
    kLibusbErrorAccess = -3,
    kLibusbErrorNoDevice = -4,
    kLibusbErrorBusy = -6,
    kLibusbErrorTimeout = -7,
};

/* The gain steps of an R820T tuner, in tenths of a dB. */
static const int kR820tGains[] = {0,   9,   14,  27,  37,  77,  87,  125, 144, 157,
                                  166, 197, 207, 229, 254, 280, 297, 328, 338, 364,
                                  372, 386, 402, 421, 434, 439, 445, 480, 496};

static pthread_once_t g_config_once = PTHREAD_ONCE_INIT;
static vr_config g_config;
static uint64_t g_run_seed;

static const char* lookup_environment(const char* name) {
    return getenv(name);
}

static void load_configuration(void) {
    char error[512];
    if (vr_config_load(&g_config, lookup_environment, error, sizeof error) != 0) {
        /* Loud, and no receiver: a mistyped configuration must not pass for a
         * working one. */
        fprintf(stderr, "virtual receiver: %s\n", error);
        vr_config_defaults(&g_config);
        g_config.devices = 0;
    }
    g_run_seed = vr_band_run_seed(&g_config.band);
}

static const vr_config* configuration(void) {
    pthread_once(&g_config_once, load_configuration);
    return &g_config;
}

static void retune(rtlsdr_dev_t* dev) {
    vr_stream_tune(&dev->stream, dev->centre_hz, dev->rate_hz, dev->ppm);
}

uint32_t rtlsdr_get_device_count(void) {
    return configuration()->devices;
}

const char* rtlsdr_get_device_name(uint32_t index) {
    return index < configuration()->devices ? "Virtual RTL2832U receiver" : "";
}

int rtlsdr_get_device_usb_strings(uint32_t index, char* manufact, char* product, char* serial) {
    const vr_config* cfg = configuration();
    if (index >= cfg->devices)
        return -1;
    if (cfg->open_error == VR_OPEN_ACCESS) {
        /* The strings come from the device itself, which cannot be opened.
         * librtlsdr leaves the buffers as they were; empty strings keep the
         * device list rtl_power prints readable. */
        if (manufact)
            manufact[0] = '\0';
        if (product)
            product[0] = '\0';
        if (serial)
            serial[0] = '\0';
        return kLibusbErrorAccess;
    }
    if (manufact)
        snprintf(manufact, 256, "%s", "Virtual");
    if (product)
        snprintf(product, 256, "%s", "RTL2832U virtual receiver");
    if (serial)
        snprintf(serial, 256, "VR%06u", (unsigned)index);
    return 0;
}

int rtlsdr_open(rtlsdr_dev_t** out_dev, uint32_t index) {
    const vr_config* cfg = configuration();
    rtlsdr_dev_t* dev;
    if (out_dev == NULL)
        return -EINVAL;
    *out_dev = NULL;
    if (index >= cfg->devices)
        return -ENODEV;
    switch (cfg->open_error) {
    case VR_OPEN_ACCESS:
        fprintf(stderr, "usb_open error %d\n", kLibusbErrorAccess);
        fprintf(stderr, "Please fix the device permissions, e.g. by installing the udev rules "
                        "file rtl-sdr.rules\n");
        return kLibusbErrorAccess;
    case VR_OPEN_BUSY:
        fprintf(stderr, "usb_claim_interface error %d\n", kLibusbErrorBusy);
        return kLibusbErrorBusy;
    case VR_OPEN_DRIVER:
        /* librtlsdr's own words, without a line break, and what it then
         * returns: success, but no device. rtl_power goes on with a null
         * device, every later call fails, and it exits with status 0. */
        fprintf(stderr, "Detaching kernel driver failed!");
        return 0;
    case VR_OPEN_OK:
        break;
    }
    dev = calloc(1, sizeof *dev);
    if (dev == NULL)
        return -ENOMEM;
    dev->index = index;
    dev->rate_hz = 2048000;
    dev->centre_hz = 100000000;
    /* Each receiver of a run gets its own noise. */
    vr_stream_init(&dev->stream, &cfg->band, g_run_seed + 0x9E3779B97F4A7C15ull * index);
    retune(dev);
    *out_dev = dev;
    return 0;
}

int rtlsdr_close(rtlsdr_dev_t* dev) {
    if (dev == NULL)
        return -1;
    free(dev);
    return 0;
}

int rtlsdr_set_tuner_gain_mode(rtlsdr_dev_t* dev, int manual) {
    if (dev == NULL)
        return -1;
    dev->manual_gain = manual;
    return 0;
}

int rtlsdr_get_tuner_gains(rtlsdr_dev_t* dev, int* gains) {
    int count = (int)(sizeof kR820tGains / sizeof kR820tGains[0]);
    if (dev == NULL)
        return -1;
    if (gains != NULL)
        memcpy(gains, kR820tGains, sizeof kR820tGains);
    return count;
}

int rtlsdr_set_tuner_gain(rtlsdr_dev_t* dev, int gain) {
    if (dev == NULL)
        return -1;
    dev->gain_tenths_db = gain;
    return 0;
}

int rtlsdr_set_freq_correction(rtlsdr_dev_t* dev, int ppm) {
    if (dev == NULL)
        return -1;
    dev->ppm = ppm;
    retune(dev);
    return 0;
}

int rtlsdr_set_direct_sampling(rtlsdr_dev_t* dev, int on) {
    if (dev == NULL || on < 0 || on > 2)
        return -1;
    dev->direct_sampling = on;
    return 0;
}

int rtlsdr_set_offset_tuning(rtlsdr_dev_t* dev, int on) {
    if (dev == NULL)
        return -1;
    dev->offset_tuning = on;
    return 0;
}

int rtlsdr_set_bias_tee(rtlsdr_dev_t* dev, int on) {
    if (dev == NULL)
        return -1;
    dev->bias_tee = on;
    return 0;
}

int rtlsdr_reset_buffer(rtlsdr_dev_t* dev) {
    return dev == NULL ? -1 : 0;
}

int rtlsdr_set_sample_rate(rtlsdr_dev_t* dev, uint32_t rate) {
    if (dev == NULL)
        return -1;
    /* The RTL2832U's resampler covers these two bands only. */
    if (!((rate > 225000 && rate <= 300000) || (rate > 900000 && rate <= 3200000)))
        return -EINVAL;
    dev->rate_hz = rate;
    retune(dev);
    return 0;
}

int rtlsdr_set_center_freq(rtlsdr_dev_t* dev, uint32_t freq) {
    if (dev == NULL)
        return -1;
    if (dev->gone)
        return kLibusbErrorIo; /* the tuner's I2C writes fail */
    dev->centre_hz = freq;
    retune(dev);
    return 0;
}

uint32_t rtlsdr_get_center_freq(rtlsdr_dev_t* dev) {
    return dev == NULL ? 0 : dev->centre_hz;
}

int rtlsdr_read_sync(rtlsdr_dev_t* dev, void* buf, int len, int* n_read) {
    const vr_config* cfg = configuration();
    if (n_read)
        *n_read = 0;
    if (dev == NULL || buf == NULL || len < 0)
        return -1;
    if (cfg->stop_after_reads_set && dev->reads >= cfg->stop_after_reads)
        dev->gone = 1;
    if (dev->gone)
        return kLibusbErrorNoDevice;
    ++dev->reads;
    if (cfg->short_read_every != 0 && dev->reads % cfg->short_read_every == 0) {
        /* The bulk transfer timed out half-way: what arrived is in buf. */
        const int got = len / 2;
        vr_stream_fill(&dev->stream, buf, (size_t)got);
        if (n_read)
            *n_read = got;
        return kLibusbErrorTimeout;
    }
    vr_stream_fill(&dev->stream, buf, (size_t)len);
    if (n_read)
        *n_read = len;
    return 0;
}
