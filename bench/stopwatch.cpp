/*
 * Measures a span by difference: the constructor notes the wall clock and the process's CPU time,
 * and each query subtracts these from a new reading, so a watch can be read repeatedly while it
 * runs on.
 */
#include "stopwatch.h"

#include "bench_clock.h"

#include <sys/resource.h>

namespace kiv::bench {

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

Stopwatch::Stopwatch() : startNanos_(monotonicNanos()), startCpu_(processCpuSeconds()) {}

double Stopwatch::seconds() const { return static_cast<double>(monotonicNanos() - startNanos_) / 1e9; }

double Stopwatch::cpuSeconds() const { return processCpuSeconds() - startCpu_; }

} // namespace kiv::bench
