#pragma once

// The benchmark's report: per table size, each route's median time with the
// spread of its runs, its ratio to every peer and its peak memory; then the
// start-up and jump comparisons, and each target with its measured ratio.

#include "routes.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace kiv::bench {

enum class Route { Raw, SqlClass, Program, QtModel };
inline constexpr Route kRoutes[] = {Route::Raw, Route::SqlClass, Route::Program, Route::QtModel};

struct SizeRuns {
    std::size_t rows = 0;
    // Indexed by Route.
    std::vector<RouteResult> runs[std::size(kRoutes)];
};

struct StartupRuns {
    std::vector<double> programSeconds, bareSeconds;
    std::vector<long> programPeakKib, barePeakKib;
};

const char* routeKey(Route route); // its name on the child's command line

// Prints the report to stdout; returns false when a target was missed.
bool printReport(const std::vector<SizeRuns>& sizes, const StartupRuns& startup);

double median(std::vector<double> values);

} // namespace kiv::bench
