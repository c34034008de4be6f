// The list-refresh benchmark. The parent loads the table for each size and
// runs every route in a child process of its own, interleaved (the order
// rotates from run to run), so that the routes share the machine's noise and
// each route's peak memory is its own. See scripts/bench.sh.
//
//   kiv_list_refresh_bench [--max-rows N | --rows N] [--runs R] [--startup-runs S]
//   (--max-rows: the sizes 10,000, 100,000 and 1,000,000 up to N, and N;
//   --rows: N alone)
//   kiv_list_refresh_bench --child raw|sql|program|qt [jumps]

#include "bench_clock.h"
#include "bench_server.h"
#include "child_run.h"
#include "raw_connection.h"
#include "results_table.h"
#include "routes.h"
#include "table_loader.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace kiv::bench {

namespace {

constexpr std::size_t kSizes[] = {10'000, 100'000, 1'000'000};

// The defaults measure the three sizes of kSizes. maxRows is measured even when it is not one of
// them; see runAsParent.
struct Options {
    std::size_t maxRows = 1'000'000;
    bool onlySize = false; // --rows: that size alone
    int runs = 7;
    int startupRuns = 11;
};

// Runs one route and writes its figures to stdout as key=value lines, which fromChild reads back
// in the parent: a key renamed here must be renamed there. An unknown route throws, and main turns
// that into exit status 1. Only the program and qt routes take the jumps flag.
int runAsChild(int argc, char** argv)
{
    const std::string route = argv[2];
    const bool jumps = argc > 3 && std::strcmp(argv[3], "jumps") == 0;
    const BenchServer server = BenchServer::fromEnvironment();
    RouteResult result;
    if (route == "raw")
        result = runRawRoute(server);
    else if (route == "sql")
        result = runSqlClassRoute(argc, argv, server);
    else if (route == "program")
        result = runProgramRoute(argc, argv, server, jumps);
    else if (route == "qt")
        result = runQtModelRoute(argc, argv, server, jumps);

    else
        throw std::runtime_error("unknown route " + route);
    std::printf("seconds=%.9f\ncpu=%.9f\nbase=%ld\npeak=%ld\nrows=%zu\nfirst=%s\nlast=%s\n", result.seconds,
                result.cpuSeconds, result.baseKib, result.peakKib, result.rows, result.first.c_str(),
                result.last.c_str());
    std::printf("firstRow=%.9f\nlastRow=%.9f\nhomeKey=%.9f\nendKey=%.9f\n", result.firstRowSeconds,
                result.lastRowSeconds, result.homeKeySeconds, result.endKeySeconds);
    // std::_Exit does not flush stdio, so without this the figures would be lost whenever stdout
    // is a pipe and therefore buffered.
    std::fflush(stdout);
    // Tearing down a million-row model and the GUI is not part of any
    // route; leaving at once spares the runs that follow the wait.
    std::_Exit(0);
}

// The reverse of the printing in runAsChild. Numbers come back through run.number() and are cast
// to the field's type; the two row texts are taken as they are.
RouteResult fromChild(const ChildRun& run)
{
    RouteResult result;
    result.seconds = run.number("seconds");
    result.cpuSeconds = run.number("cpu");
    result.baseKib = static_cast<long>(run.number("base"));
    result.peakKib = static_cast<long>(run.number("peak"));
    result.rows = static_cast<std::size_t>(run.number("rows"));
    result.first = run.at("first");
    result.last = run.at("last");
    result.firstRowSeconds = run.number("firstRow");
    result.lastRowSeconds = run.number("lastRow");
    result.homeKeySeconds = run.number("homeKey");
    result.endKeySeconds = run.number("endKey");
    return result;
}

// Every route must have listed the same rows with the same texts.
bool sameListing(const SizeRuns& size)
{
    // The first run of the route numbered 0 sets the expected texts. front() needs at least one
    // run, which holds because runAsParent measures no size when --runs is 0.
    const RouteResult& reference = size.runs[0].front();
    bool same = true;
    for (Route route : kRoutes) {
        for (const RouteResult& run : size.runs[static_cast<std::size_t>(route)]) {
            // The count is held against the size asked for, not against the reference, so routes
            // that agree on a wrong number of rows still fail.
            if (run.rows != size.rows || run.first != reference.first || run.last != reference.last) {
                std::fprintf(stderr, "%s listed %zu rows, first \"%s\", last \"%s\"; expected %zu, \"%s\", \"%s\"\n",
                             routeKey(route), run.rows, run.first.c_str(), run.last.c_str(), size.rows,
                             reference.first.c_str(), reference.last.c_str());
                // The loop goes on, so that each deviating run is reported and not just the first.
                same = false;
            }
        }
    }
    return same;
}

SizeRuns measureSize(const BenchServer& server, std::size_t rows, bool largest, const Options& options)
{
    {
        // The inner scope closes this connection before the first child starts.
        RawConnection db(server);
        ensureStockRows(db, rows);
        // Once untimed, so that every run finds the table in the buffer pool.
        db.exec("SELECT * FROM kivtest ORDER BY code");
    }
    const std::string self = ownDirectory() + "kiv_list_refresh_bench";
    SizeRuns size;
    size.rows = rows;
    for (int run = 0; run < options.runs; ++run) {
        for (std::size_t i = 0; i < std::size(kRoutes); ++i) {
            // Shifts the order by one place per run: in run 0 the first route is kRoutes[0], in
            // run 1 it is kRoutes[1], and the modulo brings kRoutes[0] round to the end.
            const Route route = kRoutes[(i + static_cast<std::size_t>(run)) % std::size(kRoutes)];
            // Jumps are timed at the largest size alone, and only by the two routes that have a
            // grid view to jump in.
            const bool jumps = largest && route != Route::Raw && route != Route::SqlClass;
            std::vector<std::string> args{self, "--child", routeKey(route)};
            if (jumps)
                args.emplace_back("jumps");
            const RouteResult result = fromChild(runChild(args));
            std::fprintf(stderr, "  %9zu rows, run %d, %-7s %8.3f s (cpu %.3f s), peak %5ld MB\n", rows, run + 1,
                         routeKey(route), result.seconds, result.cpuSeconds, result.peakKib / 1024);
            size.runs[static_cast<std::size_t>(route)].push_back(result);
        }
    }
    return size;
}

StartupRuns measureStartup(const Options& options)
{
    const std::string directory = ownDirectory();
    StartupRuns startup;
    for (int run = 0; run < options.startupRuns; ++run) {
        // Alternating which goes first keeps a slow moment from landing on one side.
        for (int i = 0; i < 2; ++i) {
            // Run 0 starts the program first (0 + 0 is even), run 1 the bare probe (0 + 1 is odd),
            // and so on in turn.
            const bool program = (i + run) % 2 == 0;
            const ChildRun child =
                runChild({directory + (program ? "kiv_start_program_probe" : "kiv_start_bare_qt_probe")});
            // The probe reports when it had painted and runChild when it was started, both in
            // nanoseconds, so the span includes process creation and loading. Both must come from
            // the same clock. A difference of 250,000,000 gives 0.25 s.
            const double seconds =
                (static_cast<double>(std::stoll(child.at("painted"))) - static_cast<double>(child.startedNanos)) / 1e9;
            const long peak = static_cast<long>(child.number("peak"));
            (program ? startup.programSeconds : startup.bareSeconds).push_back(seconds);
            (program ? startup.programPeakKib : startup.barePeakKib).push_back(peak);
        }
    }
    return startup;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value matches no branch below and ends in the usage
        // error.
        const bool hasValue = i + 1 < argc;
        if (arg == "--max-rows" && hasValue)
            options.maxRows = std::stoull(argv[++i]);
        else if (arg == "--rows" && hasValue) {
            options.maxRows = std::stoull(argv[++i]);
            options.onlySize = true;
        } else if (arg == "--runs" && hasValue)
            options.runs = std::stoi(argv[++i]);
        else if (arg == "--startup-runs" && hasValue)
            options.startupRuns = std::stoi(argv[++i]);
        else
            throw std::runtime_error(
                "usage: kiv_list_refresh_bench [--max-rows N | --rows N] [--runs R] [--startup-runs S]");
    }
    // Zero runs are allowed: runAsParent then skips the sizes and measures startup only.
    if (options.runs < 0 || options.maxRows < 1)
        throw std::runtime_error("--runs must not be negative, --max-rows must be at least 1");
    return options;
}

int runAsParent(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    const BenchServer server = BenchServer::fromEnvironment();
    std::vector<std::size_t> sizes;
    for (std::size_t rows : kSizes)
        if (rows <= options.maxRows && !options.onlySize)
            sizes.push_back(rows);
    // Adds N itself unless the loop already did. --max-rows 250000 gives 10,000, 100,000 and
    // 250,000; --max-rows 100000 gives 10,000 and 100,000 without a duplicate; --rows 100000 left
    // the list empty, so it gives 100,000 alone. The sizes stay ascending, so back() is the
    // largest.
    if (sizes.empty() || sizes.back() != options.maxRows)
        sizes.push_back(options.maxRows);

    std::vector<SizeRuns> results;
    bool listingsAgree = true;
    for (std::size_t rows : sizes) {
        if (options.runs == 0)
            break;
        results.push_back(measureSize(server, rows, rows == sizes.back(), options));
        // sameListing stands first so that && cannot skip it: a later size is still checked and
        // reported after an earlier one disagreed.
        listingsAgree = sameListing(results.back()) && listingsAgree;
    }
    const StartupRuns startup = options.startupRuns > 0 ? measureStartup(options) : StartupRuns{};
    const bool targetsMet = printReport(results, startup);
    if (!listingsAgree)
        std::printf("\nThe routes did not list the same rows (see above): the figures are not comparable.\n");
    // Status 3 means the benchmark ran but the listings differ or a target was missed; 1, from
    // main, means that it broke off with an error.
    return listingsAgree && targetsMet ? 0 : 3;
}

} // namespace

} // namespace kiv::bench

int main(int argc, char** argv)
{
    try {
        // argc > 2 guarantees the argv[2] that runAsChild reads. A lone --child goes to
        // parseOptions and gets the usage message.
        if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
            return kiv::bench::runAsChild(argc, argv);
        return kiv::bench::runAsParent(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiv_list_refresh_bench: %s\n", error.what());
        return 1;
    }
}
