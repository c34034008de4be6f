#pragma once

// The four ways of listing `SELECT * FROM kivtest ORDER BY code` that the
// benchmark compares. Each runs once in a process of its own (the parent
// starts one child per run), so that the peak memory of one route never
// shows in another's. The timed part starts with the connect and ends when
// the route's texts are built or its first screen has been painted.

#include "bench_server.h"

#include <cstddef>
#include <string>

namespace kiv::bench {

inline constexpr const char* kStockQuery = "SELECT * FROM kivtest ORDER BY code";

struct RouteResult {
    double seconds = 0;
    double cpuSeconds = 0; // of this process, see Stopwatch
    long baseKib = 0;      // resident high-water mark before the timed part
    long peakKib = 0;      // and after it
    std::size_t rows = 0;
    // The five texts of the first and the last row, joined by "|", so that
    // the parent can check that every route listed the same table.
    std::string first;
    std::string last;
    // Grid routes with jumps measured: medians of repainting after selecting
    // row 1 and after selecting the last row, by the kit's setGridValue (the
    // program) or selectRow (Qt), and by Ctrl+Home / Ctrl+End; -1 when not
    // measured.
    double firstRowSeconds = -1;
    double lastRowSeconds = -1;
    double homeKeySeconds = -1;
    double endKeySeconds = -1;
};

// (a) The client library alone: connect, query, store, fetch every row and
// build its five display texts as std::string, free the result.
RouteResult runRawRoute(const BenchServer& server);

// (b) The SQL class: New, Connect, Select into a work area, read the five
// fields of every row through the work area, Destroy. No texts built.
RouteResult runSqlClassRoute(int& argc, char** argv, const BenchServer& server);

// (c) The program's list refresh, TEST_UPDATE_ACTION: the first one into
// Grid_1 of a freshly shown, empty Test window, until the window has been
// painted.
RouteResult runProgramRoute(int& argc, char** argv, const BenchServer& server, bool measureJumps);

// (d) Qt's QSqlQueryModel over the QMYSQL driver in a QTableView like Grid_1,
// fetchMore until every row is in, the five texts formatted in data() for
// the painted cells only, until the window has been painted.
RouteResult runQtModelRoute(int& argc, char** argv, const BenchServer& server, bool measureJumps);

// For the GUI routes: the offscreen platform unless another one was chosen.
void useOffscreenPlatformByDefault();

} // namespace kiv::bench
