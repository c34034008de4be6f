/*
 * Times the program's own list refresh, from calling its update action to the painted grid. The
 * program, its windows and the client library are set up first, so that neither the stopwatch nor
 * the memory baseline counts them. The row texts and the optional jumps come after the figures are
 * taken and do not add to them.
 */
#include "routes.h"

#include "bench_clock.h"
#include "grid_paint.h"
#include "jump_timer.h"
#include "program_start.h"
#include "raw_connection.h"
#include "stopwatch.h"

#include "app.h"
#include "stock_window.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"

#include <QAbstractItemView>

#include <stdexcept>

namespace kiv::bench {

namespace {

// Joins the five columns with '|', as the Qt model route does for its rows. The parent compares
// these texts exactly, so order and separator must stay alike in both. Rows count from 1 here.
std::string rowTexts(int row)
{
    std::string line = app::stock::cell(row, app::stock::kCode);
    for (auto column : {app::stock::kDescription, app::stock::kLocation, app::stock::kStock, app::stock::kPrice}) {
        line += '|';
        line += app::stock::cell(row, column);
    }
    return line;
}

} // namespace

RouteResult runProgramRoute(int& argc, char** argv, const BenchServer& server, bool measureJumpsToo)
{
    startProgram(argc, argv, server);
    gui::show("Main");
    // The stock window as "Test Library" defines it, shown with its empty
    // list: the refresh then fills a grid that is on screen.
    app::defineStockWindow();
    gui::show(app::stock::kWindow);
    QWidget* window = gui::widget(app::stock::kWindow);
    auto* view = static_cast<QAbstractItemView*>(gui::widget(app::stock::kWindow, app::stock::kGrid));

    initialiseClientLibrary();
    RouteResult result;
    result.baseKib = peakResidentKib();
    const Stopwatch watch;

    app::TEST_UPDATE_ACTION();
    // Painting belongs to the timed work: the refresh counts as finished once the grid shows the
    // rows.
    paintNow(*window);

    result.seconds = watch.seconds();
    result.cpuSeconds = watch.cpuSeconds();
    result.peakKib = peakResidentKib();
    const int rows = app::stock::rowCount();
    result.rows = static_cast<std::size_t>(rows);
    if (rows > 0) {
        result.first = rowTexts(1);
        result.last = rowTexts(rows);
        if (measureJumpsToo)
            measureJumps(
                *window, *view, rows, [](int row) { app::stock::selectRow(row); }, result);
    }
    return result;
}

} // namespace kiv::bench
