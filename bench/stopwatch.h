#pragma once

// The timed part of a route: wall time, and the CPU time this process spent
// in it (user and system). The CPU time leaves out the server's work and the
// waits for a machine shared with others, so it is the steadier of the two.

#include <cstdint>

namespace kiv::bench {

class Stopwatch {
public:
    Stopwatch();
    double seconds() const;
    double cpuSeconds() const;

private:
    std::int64_t startNanos_;
    double startCpu_;
};

} // namespace kiv::bench
