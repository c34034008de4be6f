#include "bench_clock.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace kiv::bench {

std::int64_t monotonicNanos()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

long peakResidentKib()
{
    // getrusage's ru_maxrss would do for the whole process, but only VmHWM
    // can be read part way through, before the measured work starts.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            std::sscanf(line + 6, "%ld", &kib);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

} // namespace kiv::bench
