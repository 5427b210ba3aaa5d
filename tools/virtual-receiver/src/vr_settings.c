/* Turns configuration text and environment variables into band and device settings through one key
   dispatcher, so both sources obey the same value checks. Loading reads the file first and the
   environment second, which lets a variable win over a line. A key is offered to the band, then to
   the device's callback, and is an error if both decline it. The first error stops the work with a
   message, and settings applied up to then stay in place. */
#define _POSIX_C_SOURCE 200809L
#include "vr_settings.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* A message longer than the buffer is cut but still terminated; a null or zero-sized buffer
   discards it, so callers need not check. */
void vr_set_error(char* err, size_t err_size, const char* fmt, ...) {
    va_list args;
    if (err == NULL || err_size == 0)
        return;
    va_start(args, fmt);
    vsnprintf(err, err_size, fmt, args);
    va_end(args);
}

/* Newlines are not skipped, only spaces and tabs. */
static const char* skip_blanks(const char* s) {
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

static int at_end(const char* s) {
    return *skip_blanks(s) == '\0';
}

/* A frequency in Hz, with an optional k, M or G multiplier ("98.5M"). */
static int parse_frequency(const char* text, double max_hz, const char** end, double* hz) {
    char* stop;
    double value;
    /* strtod reports overflow through errno but does not clear it on success, so an old error
       would otherwise reject a good number. */
    errno = 0;
    value = strtod(text, &stop);
    if (stop == text || errno != 0)
        return -1;
    /* "98.5M" gives 98.5 * 1e6 = 98500000, with stop moved past the M. What follows the suffix is
       left for the caller to judge. */
    switch (*stop) {
    case 'k':
    case 'K':
        value *= 1e3;
        ++stop;
        break;
    case 'M':
        value *= 1e6;
        ++stop;
        break;
    case 'G':
        value *= 1e9;
        ++stop;
        break;
    default:
        break;
    }
    /* strtod also accepts "inf" and "nan". A NaN would slip through both comparisons, as each is
       false for it, hence the isfinite test. */
    if (!isfinite(value) || value <= 0.0 || value > max_hz)
        return -1;
    *hz = value;
    *end = stop;
    return 0;
}

/* Accepts -200 to 0 and, like parse_frequency, writes its outputs only on success and leaves the
   text after the number to the caller. */
static int parse_level(const char* text, const char** end, double* db) {
    char* stop;
    double value;
    errno = 0;
    value = strtod(text, &stop);
    if (stop == text || errno != 0 || !isfinite(value) || value > 0.0 || value < -200.0)
        return -1;
    *db = value;
    *end = stop;
    return 0;
}

int vr_parse_count(const char* text, uint64_t max, uint64_t* out) {
    char* stop;
    unsigned long long value;
    text = skip_blanks(text);
    /* strtoull would accept a sign and turn "-1" into a huge number; demanding a digit first rules
       that out. */
    if (!isdigit((unsigned char)*text))
        return -1;
    errno = 0;
    value = strtoull(text, &stop, 10);
    /* When max is UINT64_MAX the comparison cannot notice an overflow, because strtoull then
       returns its largest value; errno does. */
    if (errno != 0 || !at_end(stop) || value > max)
        return -1;
    *out = (uint64_t)value;
    return 0;
}

int vr_parse_choice(const char* text, const char* const* names, size_t count, size_t* index) {
    const char* start = skip_blanks(text);
    size_t length = strcspn(start, " \t");
    size_t i;
    /* Rejects an empty value and a second word, such as "busy access". */
    if (length == 0 || !at_end(start + length))
        return -1;
    for (i = 0; i < count; ++i) {
        /* Lengths are compared first, so a mere prefix such as "bus" does not match "busy". Case
           matters. */
        if (strlen(names[i]) == length && strncmp(start, names[i], length) == 0) {
            *index = i;
            return 0;
        }
    }
    return -1;
}

/* Appends without looking for duplicates: the same frequency given twice takes two of the
   VR_MAX_CARRIERS places. */
static int add_carrier(vr_band* band, double hz, double db) {
    if (band->carrier_count >= VR_MAX_CARRIERS)
        return -1;
    band->carriers[band->carrier_count].freq_hz = hz;
    band->carriers[band->carrier_count].level_dbfs = db;
    ++band->carrier_count;
    return 0;
}

void vr_band_defaults(vr_band* band) {
    /* Zeroing means no configured seed, no carriers and deterministic mode off. */
    memset(band, 0, sizeof *band);
    band->noise_dbfs = -40.0;
}

uint64_t vr_band_run_seed(const vr_band* band) {
    struct timespec now;
    /* Tests the flag rather than the value, so a configured seed of 0 is honoured. */
    if (band->seed_set)
        return band->seed;
    clock_gettime(CLOCK_REALTIME, &now);
    /* The process id goes into the upper half, so two processes started at the same clock reading
       still get different seeds. */
    return ((uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec) ^
           ((uint64_t)getpid() << 32);
}

int vr_band_setting(vr_band* band, double max_freq_hz, const char* key, const char* value,
                    const char* what, char* err, size_t err_size) {
    uint64_t number;
    if (strcmp(key, "seed") == 0) {
        if (vr_parse_count(value, UINT64_MAX, &number) != 0) {
            vr_set_error(err, err_size, "%s: seed must be a whole number", what);
            return -1;
        }
        band->seed = number;
        band->seed_set = 1;
    } else if (strcmp(key, "noise_dbfs") == 0) {
        const char* end;
        if (parse_level(skip_blanks(value), &end, &band->noise_dbfs) != 0 || !at_end(end)) {
            vr_set_error(err, err_size, "%s: noise_dbfs must be a level from -200 to 0 dBFS", what);
            return -1;
        }
    } else if (strcmp(key, "deterministic") == 0) {
        if (vr_parse_count(value, 1, &number) != 0) {
            vr_set_error(err, err_size, "%s: deterministic must be 0 or 1", what);
            return -1;
        }
        band->deterministic = (int)number;
    } else if (strcmp(key, "carrier") == 0) {
        const char* p = skip_blanks(value);
        double hz, db;
        /* p moves along as each part is parsed. In "98.5M -20" it stops at the blank after M,
           which is required, then at the end of the text. Both numbers stay in locals until the
           whole value has passed. */
        if (parse_frequency(p, max_freq_hz, &p, &hz) != 0 || (*p != ' ' && *p != '\t') ||
            parse_level(skip_blanks(p), &p, &db) != 0 || !at_end(p)) {
            vr_set_error(
                err, err_size,
                "%s: carrier must be a frequency in Hz and a level in dBFS, e.g. 98.5M -20", what);
            return -1;
        }
        /* Repeated carrier keys add up; this function does not clear earlier ones. */
        if (add_carrier(band, hz, db) != 0) {
            vr_set_error(err, err_size, "%s: more than %d carriers", what, VR_MAX_CARRIERS);
            return -1;
        }
    } else {
        return 1;
    }
    return 0;
}

static int apply_setting(const vr_device_settings* device, void* cfg, vr_band* band,
                         const char* key, const char* value, const char* what, char* err,
                         size_t err_size) {
    int result = vr_band_setting(band, device->max_freq_hz, key, value, what, err, err_size);
    /* Only 1 passes the key on. A band key with a bad value has already returned -1 with its own
       message, which the device must not overwrite. */
    if (result == 1)
        result = device->apply(cfg, key, value, what, err, err_size);
    if (result == 1) {
        vr_set_error(err, err_size, "%s: unknown key '%s'", what, key);
        return -1;
    }
    return result;
}

int vr_settings_parse_text(const vr_device_settings* device, void* cfg, vr_band* band,
                           const char* text, char* err, size_t err_size) {
    unsigned line_number = 0;
    const char* line = text;
    while (*line != '\0') {
        const char* line_end = strchr(line, '\n');
        size_t length = line_end ? (size_t)(line_end - line) : strlen(line);
        char buffer[512];
        char what[32];
        char *key, *value, *equals, *hash, *end;
        ++line_number;
        snprintf(what, sizeof what, "line %u", line_number);
        /* Leaves room for the terminator: 511 bytes fit, 512 do not. The length counts any comment
           on the line too. */
        if (length >= sizeof buffer) {
            vr_set_error(err, err_size, "%s: line too long", what);
            return -1;
        }
        memcpy(buffer, line, length);
        buffer[length] = '\0';
        /* Advances before the line is examined, because the continue for blank lines would
           otherwise loop forever. */
        line = line_end ? line_end + 1 : line + length;

        /* Cuts at the first '#' wherever it stands, so a value cannot contain one. */
        hash = strchr(buffer, '#');
        if (hash)
            *hash = '\0';
        end = buffer + strlen(buffer);
        /* isspace also removes the carriage return of files with CRLF line ends. */
        while (end > buffer && isspace((unsigned char)end[-1]))
            *--end = '\0';
        key = (char*)skip_blanks(buffer);
        if (*key == '\0')
            continue;
        equals = strchr(key, '=');
        if (!equals) {
            vr_set_error(err, err_size, "%s: expected key = value", what);
            return -1;
        }
        /* Taken before the key is trimmed, since the terminator written below may replace the '='.
           "devices = 2" becomes key "devices" and value "2"; any further '=' stays in the value. */
        value = (char*)skip_blanks(equals + 1);
        end = equals;
        while (end > key && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        *end = '\0';
        if (apply_setting(device, cfg, band, key, value, what, err, err_size) != 0)
            return -1;
    }
    return 0;
}

static int apply_carrier_list(const vr_device_settings* device, vr_band* band, const char* list,
                              char* err, size_t err_size) {
    const char* p = skip_blanks(list);
    /* Cleared before parsing, so a variable that is set but blank removes the carriers read from
       the file. */
    band->carrier_count = 0;
    while (*p != '\0') {
        double hz, db;
        /* The colon must directly follow the frequency. "98.5M:-20,100M:-30" is read as 98.5 MHz
           at -20, then, after the comma, 100 MHz at -30. */
        if (parse_frequency(p, device->max_freq_hz, &p, &hz) != 0 || *p != ':' ||
            parse_level(p + 1, &p, &db) != 0) {
            vr_set_error(err, err_size, "%s: expected FREQ:LEVEL[,FREQ:LEVEL...], e.g. 98.5M:-20",
                         device->carriers_variable);
            return -1;
        }
        if (add_carrier(band, hz, db) != 0) {
            vr_set_error(err, err_size, "%s: more than %d carriers", device->carriers_variable,
                         VR_MAX_CARRIERS);
            return -1;
        }
        p = skip_blanks(p);
        if (*p == ',') {
            p = skip_blanks(p + 1);
            /* Checked here because the loop condition would take the end of the text after a comma
               for a normal finish. */
            if (*p == '\0') {
                vr_set_error(err, err_size, "%s: trailing comma", device->carriers_variable);
                return -1;
            }
        } else if (*p != '\0') {
            /* Without this, carriers separated only by blanks would be accepted. */
            vr_set_error(err, err_size, "%s: expected ',' between carriers",
                         device->carriers_variable);
            return -1;
        }
    }
    return 0;
}

int vr_settings_apply_env(const vr_device_settings* device, void* cfg, vr_band* band,
                          vr_env_lookup lookup, char* err, size_t err_size) {
    size_t i;
    const char* carriers;
    for (i = 0; i < device->override_count; ++i) {
        const char* value = lookup(device->overrides[i].variable);
        /* Only NULL counts as unset. An empty value is still applied, and the number parsers
           reject it. */
        if (value != NULL && apply_setting(device, cfg, band, device->overrides[i].key, value,
                                           device->overrides[i].variable, err, err_size) != 0)
            return -1;
    }
    carriers = lookup(device->carriers_variable);
    if (carriers != NULL)
        return apply_carrier_list(device, band, carriers, err, err_size);
    return 0;
}

/* Returns a terminated buffer that the caller must free, or NULL with errno set for the caller's
   message. An empty file gives an empty string, not an error. */
static char* read_whole_file(const char* path) {
    FILE* file = fopen(path, "rb");
    char* text = NULL;
    size_t size = 0, capacity = 0;
    if (file == NULL)
        return NULL;
    for (;;) {
        size_t got;
        /* Keeps at least 4096 bytes free, so fread is never asked for zero bytes and a result of 0
           really means end of file or an error. */
        if (capacity - size < 4096) {
            char* grown;
            /* A configuration file is a handful of lines; refuse anything huge. */
            if (capacity > (1u << 20))
                break;
            /* The result goes to a separate pointer because a failed realloc leaves the old block
               allocated, to be freed below. */
            grown = realloc(text, capacity + 8192);
            if (grown == NULL)
                break;
            text = grown;
            capacity += 8192;
        }
        /* One byte is held back for the terminator. */
        got = fread(text + size, 1, capacity - size - 1, file);
        size += got;
        if (got == 0) {
            if (ferror(file))
                break;
            fclose(file);
            text[size] = '\0';
            if (strlen(text) != size) { /* a NUL byte: not a text file */
                free(text);
                errno = EINVAL;
                return NULL;
            }
            return text;
        }
    }
    fclose(file);
    free(text);
    /* Set after fclose and free, which may change errno. Oversized files, exhausted memory and
       read errors all end here. */
    errno = EIO;
    return NULL;
}

int vr_settings_load(const vr_device_settings* device, void* cfg, vr_band* band,
                     vr_env_lookup lookup, char* err, size_t err_size) {
    const char* path = lookup(device->config_variable);
    /* Unlike the override variables, an empty path counts as unset. */
    if (path != NULL && *path != '\0') {
        char* text = read_whole_file(path);
        char inner[256];
        if (text == NULL) {
            vr_set_error(err, err_size, "cannot read %s: %s", path, strerror(errno));
            return -1;
        }
        if (vr_settings_parse_text(device, cfg, band, text, inner, sizeof inner) != 0) {
            vr_set_error(err, err_size, "%s, %s", path, inner);
            free(text);
            return -1;
        }
        free(text);
    }
    return vr_settings_apply_env(device, cfg, band, lookup, err, err_size);
}
