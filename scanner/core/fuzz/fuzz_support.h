// Shared by the scanner core's fuzz targets: a failed property ends the run
// with its text, a private folder holds the files a target writes, and the
// readers' targets compare lists of level texts.
#pragma once

#include "models.h"

#include <belvane/scan_file.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::belvane::fuzz::Fail(__FILE__, __LINE__, #condition);                                 \
        }                                                                                          \
    } while (false)

namespace belvane::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}

// Created at the first call, removed at a normal exit. It lies on the memory
// file system when there is one: the settings are written with fsync and a
// rename, which on a disk would cost milliseconds per input.
inline const std::string& FuzzFolder() {
    struct Folder {
        std::string path;
        Folder() {
            const char* tmp = std::getenv("TMPDIR");
            std::string parent = ::access("/dev/shm", W_OK) == 0  ? "/dev/shm"
                                 : tmp != nullptr && *tmp != '\0' ? tmp
                                                                  : "/tmp";
            std::string pattern = parent + "/belvane-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::perror("mkdtemp");
                std::abort();
            }
            path = pattern + "/";
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.flush());
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

using test::Items;

} // namespace belvane::fuzz
