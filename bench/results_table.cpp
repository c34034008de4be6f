/*
 * Turns the runs of all routes into printed tables and a verdict. Each section of the report
 * reduces its runs to medians, prints them and adds its comparisons to one list of targets; the
 * list is checked and printed at the end, so a missed target never cuts the report short. Sections
 * without data are left out along with their targets. Arrays per route are indexed by the enum's
 * value, which must therefore stay in step with the list of routes.
 */
#include "results_table.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace kiv::bench {

namespace {

const char* routeLabel(Route route)
{
    switch (route) {
    case Route::Raw: return "(a) raw client library";
    case Route::SqlClass: return "(b) SQL class + work area";
    case Route::Program: return "(c) program's list refresh";
    case Route::QtModel: return "(d) Qt QSqlQueryModel+view";
    }
    return "";
}

// Used behind a slash as a column heading. The headings are six characters wide, which "/class"
// fills exactly, so a longer name would push the columns out of line.
const char* routeShortName(Route route)
{
    switch (route) {
    case Route::Raw: return "raw";
    case Route::SqlClass: return "class";
    case Route::Program: return "prog";
    case Route::QtModel: return "Qt";
    }
    return "";
}

// Puts a comma wherever the number of digits still to come is a multiple of three. For 1234567
// that is before the second digit (six left) and before the fifth (three left), giving 1,234,567.
// The test for i > 0 keeps 100000 from starting with a comma.
std::string grouped(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// Keeps the order of the runs and gives one value per run, so no runs give an empty list.
std::vector<double> collect(const std::vector<RouteResult>& runs, const std::function<double(const RouteResult&)>& get)
{
    std::vector<double> values;
    for (const RouteResult& run : runs)
        values.push_back(get(run));
    return values;
}

double medianOf(const std::vector<RouteResult>& runs, const std::function<double(const RouteResult&)>& get)
{
    return median(collect(runs, get));
}

double seconds(const RouteResult& r) { return r.seconds; }
double cpuSeconds(const RouteResult& r) { return r.cpuSeconds; }
// The measurements are in KiB, so 2048 comes out as 2.0.
double peakMib(const RouteResult& r) { return static_cast<double>(r.peakKib) / 1024.0; }
double baseMib(const RouteResult& r) { return static_cast<double>(r.baseKib) / 1024.0; }

// One comparison to be judged at the end: the measured ratio and the highest ratio that still
// passes. Lower is better for all of them.
struct Target {
    std::string what;
    double ratio;
    double limit;
};

} // namespace

// Differs from the short headings above ("sql" here, "class" there), so the two are not
// interchangeable.
const char* routeKey(Route route)
{
    switch (route) {
    case Route::Raw: return "raw";
    case Route::SqlClass: return "sql";
    case Route::Program: return "program";
    case Route::QtModel: return "qt";
    }
    return "";
}

// Takes its values by copy, so sorting leaves the caller's order alone. An odd count gives the
// middle value, an even one the mean of the middle two: 3, 1, 2 gives 2, and 4, 1, 3, 2 gives 2.5.
// An empty list gives 0, which must not end up as a divisor.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Expects the sizes in ascending order, because the last one is taken as the largest for the
// jumps. With no targets collected the result is true.
bool printReport(const std::vector<SizeRuns>& sizes, const StartupRuns& startup)
{
    std::vector<Target> targets;
    const auto at = [](Route r) { return static_cast<std::size_t>(r); };

    if (!sizes.empty()) {
        std::printf("\nList refresh of SELECT * FROM kivtest ORDER BY code: median (min-max) of the runs, time ratio "
                    "to\neach route; CPU time of the route's own process (the client side; medians), and its peak\n"
                    "resident memory (base: before the timed part)\n\n");
        std::printf("%-10s %-27s %8s %17s", "rows", "route", "median", "min-max");
        // One heading per peer, in the same order as the ratios printed in each route's line
        // below.
        for (Route peer : kRoutes)
            std::printf(" %6s", (std::string("/") + routeShortName(peer)).c_str());
        std::printf(" %7s %5s %8s %5s %7s\n", "cpu", "/Qt", "peak MB", "/Qt", "base MB");
    }
    for (const SizeRuns& size : sizes) {
        double medians[std::size(kRoutes)];
        double cpus[std::size(kRoutes)];
        double peaks[std::size(kRoutes)];
        // All medians must be known before the first line is printed, since each line divides by
        // the figures of every peer, including those listed after it.
        for (Route route : kRoutes) {
            medians[at(route)] = medianOf(size.runs[at(route)], seconds);
            cpus[at(route)] = medianOf(size.runs[at(route)], cpuSeconds);
            peaks[at(route)] = medianOf(size.runs[at(route)], peakMib);
        }
        for (Route route : kRoutes) {
            const std::vector<RouteResult>& runs = size.runs[at(route)];
            // Every route needs at least one run for each size: the smallest and largest times are
            // read straight from this list.
            const std::vector<double> times = collect(runs, seconds);
            // The row count stands only on the first route's line, so the four lines read as one
            // group.
            std::printf("%-10s %-27s %7.3fs %7.3f-%7.3fs", route == Route::Raw ? grouped(size.rows).c_str() : "",
                        routeLabel(route), medians[at(route)], *std::min_element(times.begin(), times.end()),
                        *std::max_element(times.begin(), times.end()));
            // Above 1 means that this route took longer than the peer: 0.5 s against 0.25 s prints
            // 2.00. A route's ratio to itself prints 1.00.
            for (Route peer : kRoutes)
                std::printf(" %6.2f", medians[at(route)] / medians[at(peer)]);
            std::printf(" %6.3fs %5.2f %8.0f %5.2f %7.0f\n", cpus[at(route)],
                        cpus[at(route)] / cpus[at(Route::QtModel)], peaks[at(route)],
                        peaks[at(route)] / peaks[at(Route::QtModel)], medianOf(runs, baseMib));
        }
        // The targets are set for these sizes; a run of other sizes reports
        // its figures and checks none of them.
        const bool small = size.rows == 10'000, medium = size.rows == 100'000, large = size.rows == 1'000'000;
        const std::string rows = ", " + grouped(size.rows) + " rows";
        // Works on any of the three arrays above, so time, CPU and memory are compared in the same
        // way.
        const auto ratio = [&](const double* of, Route route, Route peer) { return of[at(route)] / of[at(peer)]; };
        if (small || medium || large)
            targets.push_back({"list refresh vs Qt" + rows, ratio(medians, Route::Program, Route::QtModel), 1.0});
        // The smallest size is checked on wall time against Qt only; CPU time and the SQL class
        // route join from 100,000 rows, peak memory at a million.
        if (medium || large) {
            targets.push_back({"list refresh CPU vs Qt" + rows, ratio(cpus, Route::Program, Route::QtModel), 0.8});
            targets.push_back(
                {"list refresh vs SQL class route" + rows, ratio(medians, Route::Program, Route::SqlClass), 1.05});
        }
        if (large) {
            targets.push_back({"SQL class route vs Qt" + rows, ratio(medians, Route::SqlClass, Route::QtModel), 1.0});
            targets.push_back({"peak memory vs Qt" + rows, ratio(peaks, Route::Program, Route::QtModel), 1.0});
        }
    }

    // The program's times decide whether this section appears, but the other three lists are read
    // as well, so they must be filled together with it.
    if (!startup.programSeconds.empty()) {
        const double program = median(startup.programSeconds);
        const double bare = median(startup.bareSeconds);
        std::printf("\nStart-up to the painted main window, median of %zu runs each (process start included):\n",
                    startup.programSeconds.size());
        // The peaks are kept as whole KiB, while the median works on doubles.
        std::vector<double> programPeak(startup.programPeakKib.begin(), startup.programPeakKib.end());
        std::vector<double> barePeak(startup.barePeakKib.begin(), startup.barePeakKib.end());
        std::printf("  program (KIV SQL Test main window)  %7.1f ms  (%.1f-%.1f)  peak %.0f MB\n", program * 1e3,
                    *std::min_element(startup.programSeconds.begin(), startup.programSeconds.end()) * 1e3,
                    *std::max_element(startup.programSeconds.begin(), startup.programSeconds.end()) * 1e3,
                    median(programPeak) / 1024);
        std::printf("  bare Qt program, three buttons      %7.1f ms  (%.1f-%.1f)  peak %.0f MB\n", bare * 1e3,
                    *std::min_element(startup.bareSeconds.begin(), startup.bareSeconds.end()) * 1e3,
                    *std::max_element(startup.bareSeconds.begin(), startup.bareSeconds.end()) * 1e3,
                    median(barePeak) / 1024);
        // With 110 ms for the program and 100 ms for the bare window the ratio is 1.10, within the
        // limit of 1.2.
        targets.push_back({"start-up vs bare Qt program", program / bare, 1.2});
    }

    if (!sizes.empty()) {
        const SizeRuns& largest = sizes.back();
        std::printf("\nJumps with %s rows listed: repaint after selecting the row, median of 7 jumps per run,\n"
                    "median over the runs\n",
                    grouped(largest.rows).c_str());
        for (Route route : {Route::Program, Route::QtModel}) {
            const std::vector<RouteResult>& runs = largest.runs[at(route)];
            // A negative time marks jumps that were not measured. Only the first run is looked at,
            // so the runs of one route must all have been made with jumps or all without.
            if (runs.empty() || runs.front().firstRowSeconds < 0)
                continue;
            const double first = medianOf(runs, [](const RouteResult& r) { return r.firstRowSeconds; });
            const double last = medianOf(runs, [](const RouteResult& r) { return r.lastRowSeconds; });
            const double home = medianOf(runs, [](const RouteResult& r) { return r.homeKeySeconds; });
            const double end = medianOf(runs, [](const RouteResult& r) { return r.endKeySeconds; });
            // The factors divide the far jump by the near one, so 3 ms for the last row after 2 ms
            // for row 1 prints 1.50x.
            std::printf("  %-27s row 1 %6.2f ms, last row %6.2f ms (%.2fx); Ctrl+Home %6.2f ms, Ctrl+End %6.2f ms "
                        "(%.2fx)\n",
                        routeLabel(route), first * 1e3, last * 1e3, last / first, home * 1e3, end * 1e3, end / home);
            // The target is set for a million rows, where a walk from the
            // first row would show; on small lists both jumps are noise.
            if (route == Route::Program && largest.rows >= 1'000'000) {
                targets.push_back({"jump to last row vs first screen (setGridValue)", last / first, 1.5});
                targets.push_back({"jump to last row vs first screen (Ctrl+End)", end / home, 1.5});
            }
        }
    }

    bool allMet = true;
    std::printf("\nTargets:\n");
    for (const Target& target : targets) {
        // A ratio equal to the limit still passes. The comparison uses the full value, not the two
        // decimals printed, so 1.004 against 1.0 is missed although it shows as 1.00x.
        const bool met = target.ratio <= target.limit;
        allMet = allMet && met;
        std::printf("  %-52s %5.2fx  (<= %.2fx)  %s\n", target.what.c_str(), target.ratio, target.limit,
                    met ? "met" : "MISSED");
    }
    return allMet;
}

} // namespace kiv::bench
