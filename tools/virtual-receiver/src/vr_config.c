#define _POSIX_C_SOURCE 200809L
#include "vr_config.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void set_error(char* err, size_t err_size, const char* fmt, ...) {
    va_list args;
    if (err == NULL || err_size == 0)
        return;
    va_start(args, fmt);
    vsnprintf(err, err_size, fmt, args);
    va_end(args);
}

static const char* skip_blanks(const char* s) {
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

/* A frequency in Hz, with an optional k, M or G multiplier ("98.5M"). */
static int parse_frequency(const char* text, const char** end, double* hz) {
    char* stop;
    double value;
    errno = 0;
    value = strtod(text, &stop);
    if (stop == text || errno != 0)
        return -1;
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
    /* The tuner's frequency is an unsigned 32-bit number of Hz. */
    if (!isfinite(value) || value <= 0.0 || value > 4294967295.0)
        return -1;
    *hz = value;
    *end = stop;
    return 0;
}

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

static int at_end(const char* s) {
    return *skip_blanks(s) == '\0';
}

static int parse_unsigned(const char* text, uint64_t max, uint64_t* out) {
    char* stop;
    unsigned long long value;
    text = skip_blanks(text);
    if (!isdigit((unsigned char)*text))
        return -1;
    errno = 0;
    value = strtoull(text, &stop, 10);
    if (errno != 0 || !at_end(stop) || value > max)
        return -1;
    *out = (uint64_t)value;
    return 0;
}

static int parse_bool(const char* text, int* out) {
    uint64_t value;
    if (parse_unsigned(text, 1, &value) != 0)
        return -1;
    *out = (int)value;
    return 0;
}

static int parse_noise(const char* text, double* out) {
    const char* end;
    if (parse_level(skip_blanks(text), &end, out) != 0 || !at_end(end))
        return -1;
    return 0;
}

static int parse_open_error(const char* text, vr_open_error* out) {
    static const struct {
        const char* name;
        vr_open_error value;
    } names[] = {{"none", VR_OPEN_OK},
                 {"access", VR_OPEN_ACCESS},
                 {"busy", VR_OPEN_BUSY},
                 {"driver", VR_OPEN_DRIVER}};
    const char* start = skip_blanks(text);
    size_t length = strcspn(start, " \t");
    size_t i;
    if (!at_end(start + length))
        return -1;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (strlen(names[i].name) == length && strncmp(start, names[i].name, length) == 0) {
            *out = names[i].value;
            return 0;
        }
    }
    return -1;
}

static int add_carrier(vr_config* cfg, double hz, double db) {
    if (cfg->carrier_count >= VR_MAX_CARRIERS)
        return -1;
    cfg->carriers[cfg->carrier_count].freq_hz = hz;
    cfg->carriers[cfg->carrier_count].level_dbfs = db;
    ++cfg->carrier_count;
    return 0;
}

void vr_config_defaults(vr_config* cfg) {
    memset(cfg, 0, sizeof *cfg);
    cfg->devices = 1;
    cfg->noise_dbfs = -40.0;
}

/* One setting; "what" names its origin in messages (a file line or a variable). */
static int apply_setting(vr_config* cfg, const char* key, const char* value, const char* what,
                         char* err, size_t err_size) {
    uint64_t number;
    if (strcmp(key, "devices") == 0) {
        if (parse_unsigned(value, VR_MAX_DEVICES, &number) != 0) {
            set_error(err, err_size, "%s: devices must be a whole number from 0 to %d", what,
                      VR_MAX_DEVICES);
            return -1;
        }
        cfg->devices = (unsigned)number;
    } else if (strcmp(key, "seed") == 0) {
        if (parse_unsigned(value, UINT64_MAX, &number) != 0) {
            set_error(err, err_size, "%s: seed must be a whole number", what);
            return -1;
        }
        cfg->seed = number;
        cfg->seed_set = 1;
    } else if (strcmp(key, "noise_dbfs") == 0) {
        if (parse_noise(value, &cfg->noise_dbfs) != 0) {
            set_error(err, err_size, "%s: noise_dbfs must be a level from -200 to 0 dBFS", what);
            return -1;
        }
    } else if (strcmp(key, "deterministic") == 0) {
        if (parse_bool(value, &cfg->deterministic) != 0) {
            set_error(err, err_size, "%s: deterministic must be 0 or 1", what);
            return -1;
        }
    } else if (strcmp(key, "open_error") == 0) {
        if (parse_open_error(value, &cfg->open_error) != 0) {
            set_error(err, err_size, "%s: open_error must be none, access, busy or driver", what);
            return -1;
        }
    } else if (strcmp(key, "stop_after_reads") == 0) {
        if (parse_unsigned(value, UINT64_MAX, &number) != 0) {
            set_error(err, err_size, "%s: stop_after_reads must be a whole number", what);
            return -1;
        }
        cfg->stop_after_reads = number;
        cfg->stop_after_reads_set = 1;
    } else if (strcmp(key, "short_read_every") == 0) {
        if (parse_unsigned(value, UINT64_MAX, &number) != 0) {
            set_error(err, err_size, "%s: short_read_every must be a whole number", what);
            return -1;
        }
        cfg->short_read_every = number;
    } else if (strcmp(key, "carrier") == 0) {
        const char* p = skip_blanks(value);
        double hz, db;
        if (parse_frequency(p, &p, &hz) != 0 || (*p != ' ' && *p != '\t') ||
            parse_level(skip_blanks(p), &p, &db) != 0 || !at_end(p)) {
            set_error(err, err_size,
                      "%s: carrier must be a frequency in Hz and a level in dBFS, e.g. 98.5M -20",
                      what);
            return -1;
        }
        if (add_carrier(cfg, hz, db) != 0) {
            set_error(err, err_size, "%s: more than %d carriers", what, VR_MAX_CARRIERS);
            return -1;
        }
    } else {
        set_error(err, err_size, "%s: unknown key '%s'", what, key);
        return -1;
    }
    return 0;
}

int vr_config_parse_text(vr_config* cfg, const char* text, char* err, size_t err_size) {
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
        if (length >= sizeof buffer) {
            set_error(err, err_size, "%s: line too long", what);
            return -1;
        }
        memcpy(buffer, line, length);
        buffer[length] = '\0';
        line = line_end ? line_end + 1 : line + length;

        hash = strchr(buffer, '#');
        if (hash)
            *hash = '\0';
        end = buffer + strlen(buffer);
        while (end > buffer && isspace((unsigned char)end[-1]))
            *--end = '\0';
        key = (char*)skip_blanks(buffer);
        if (*key == '\0')
            continue;
        equals = strchr(key, '=');
        if (!equals) {
            set_error(err, err_size, "%s: expected key = value", what);
            return -1;
        }
        value = (char*)skip_blanks(equals + 1);
        end = equals;
        while (end > key && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        *end = '\0';
        if (apply_setting(cfg, key, value, what, err, err_size) != 0)
            return -1;
    }
    return 0;
}

static int apply_env_carriers(vr_config* cfg, const char* list, char* err, size_t err_size) {
    const char* p = skip_blanks(list);
    cfg->carrier_count = 0;
    while (*p != '\0') {
        double hz, db;
        if (parse_frequency(p, &p, &hz) != 0 || *p != ':' || parse_level(p + 1, &p, &db) != 0) {
            set_error(
                err, err_size,
                "VIRTUAL_RECEIVER_CARRIERS: expected FREQ:LEVEL[,FREQ:LEVEL...], e.g. 98.5M:-20");
            return -1;
        }
        if (add_carrier(cfg, hz, db) != 0) {
            set_error(err, err_size, "VIRTUAL_RECEIVER_CARRIERS: more than %d carriers",
                      VR_MAX_CARRIERS);
            return -1;
        }
        p = skip_blanks(p);
        if (*p == ',') {
            p = skip_blanks(p + 1);
            if (*p == '\0') {
                set_error(err, err_size, "VIRTUAL_RECEIVER_CARRIERS: trailing comma");
                return -1;
            }
        } else if (*p != '\0') {
            set_error(err, err_size, "VIRTUAL_RECEIVER_CARRIERS: expected ',' between carriers");
            return -1;
        }
    }
    return 0;
}

int vr_config_apply_env(vr_config* cfg, vr_env_lookup lookup, char* err, size_t err_size) {
    static const struct {
        const char* variable;
        const char* key;
    } overrides[] = {
        {"VIRTUAL_RECEIVER_DEVICES", "devices"},
        {"VIRTUAL_RECEIVER_SEED", "seed"},
        {"VIRTUAL_RECEIVER_NOISE_DBFS", "noise_dbfs"},
        {"VIRTUAL_RECEIVER_DETERMINISTIC", "deterministic"},
        {"VIRTUAL_RECEIVER_OPEN_ERROR", "open_error"},
        {"VIRTUAL_RECEIVER_STOP_AFTER_READS", "stop_after_reads"},
        {"VIRTUAL_RECEIVER_SHORT_READ_EVERY", "short_read_every"},
    };
    size_t i;
    const char* carriers;
    for (i = 0; i < sizeof overrides / sizeof overrides[0]; ++i) {
        const char* value = lookup(overrides[i].variable);
        if (value != NULL &&
            apply_setting(cfg, overrides[i].key, value, overrides[i].variable, err, err_size) != 0)
            return -1;
    }
    carriers = lookup("VIRTUAL_RECEIVER_CARRIERS");
    if (carriers != NULL)
        return apply_env_carriers(cfg, carriers, err, err_size);
    return 0;
}

static char* read_whole_file(const char* path) {
    FILE* file = fopen(path, "rb");
    char* text = NULL;
    size_t size = 0, capacity = 0;
    if (file == NULL)
        return NULL;
    for (;;) {
        size_t got;
        if (capacity - size < 4096) {
            char* grown;
            /* A configuration file is a handful of lines; refuse anything huge. */
            if (capacity > (1u << 20))
                break;
            grown = realloc(text, capacity + 8192);
            if (grown == NULL)
                break;
            text = grown;
            capacity += 8192;
        }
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
    errno = EIO;
    return NULL;
}

int vr_config_load(vr_config* cfg, vr_env_lookup lookup, char* err, size_t err_size) {
    const char* path = lookup("VIRTUAL_RECEIVER_CONFIG");
    vr_config_defaults(cfg);
    if (path != NULL && *path != '\0') {
        char* text = read_whole_file(path);
        char inner[256];
        if (text == NULL) {
            set_error(err, err_size, "cannot read %s: %s", path, strerror(errno));
            return -1;
        }
        if (vr_config_parse_text(cfg, text, inner, sizeof inner) != 0) {
            set_error(err, err_size, "%s, %s", path, inner);
            free(text);
            return -1;
        }
        free(text);
    }
    return vr_config_apply_env(cfg, lookup, err, err_size);
}
