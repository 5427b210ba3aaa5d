// Resident memory of the benchmark process, for the memory counters.
#pragma once

#include <fstream>
#include <unistd.h>

// The process's resident set in KiB, from /proc/self/statm.
inline long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
