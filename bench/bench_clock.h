#pragma once

// Time and memory as the benchmark reads them. Times come from the
// system-wide monotonic clock, so that a child process can report the moment
// it painted and the parent can subtract the moment it started the child.

#include <cstdint>

namespace kiv::bench {

// Nanoseconds of CLOCK_MONOTONIC.
std::int64_t monotonicNanos();

// The process's resident-set high-water mark (VmHWM) in KiB; 0 when unknown.
long peakResidentKib();

} // namespace kiv::bench
