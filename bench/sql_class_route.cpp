#include "routes.h"

#include "bench_clock.h"
#include "raw_connection.h"
#include "stopwatch.h"

#include "app.h"
#include "stock_cells.h"

#include "core/field_text.h"
#include "kivsql/gui_kit.h"
#include "kivsql/sql.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace kiv::bench {

namespace {

constexpr std::array<std::string_view, 5> kColumns{"code", "description", "location", "stock", "price"};

std::string rowTexts(const WorkArea& area, const std::array<int, 5>& columns)
{
    std::string line = app::stock::codeText(area.field(static_cast<std::size_t>(columns[0])));
    for (std::size_t c = 1; c < columns.size(); ++c) {
        line += '|';
        line += valueText(area.field(static_cast<std::size_t>(columns[c])));
    }
    return line;
}

} // namespace

RouteResult runSqlClassRoute(int& argc, char** argv, const BenchServer& server)
{
    useOffscreenPlatformByDefault();
    gui::start(argc, argv);
    // The class's progress window is owned by the main window, as in the program.
    app::startUp();
    gui::show("Main");

    initialiseClientLibrary();
    RouteResult result;
    result.baseKib = peakResidentKib();
    const Stopwatch watch;

    SQL sql;
    sql.New();
    if (!sql.Connect("localhost", server.user, server.password, server.database) || !sql.Select(kStockQuery, "kivtest"))
        throw std::runtime_error("SQL class: " + sql.cErrorDesc());
    WorkArea* area = sql.Area("kivtest");
    std::array<int, 5> columns{};
    for (std::size_t c = 0; c < kColumns.size(); ++c)
        columns[c] = area->columnIndex(kColumns[c]);
    // Every field is read as a value of its kind, as a program that uses the
    // class reads it (the refresh itself hands the rows to the grid unread);
    // the count of kinds keeps the reads from being optimised away.
    std::size_t numbers = 0;
    for (; !area->eof(); area->skip()) {
        for (int column : columns)
            numbers += area->field(static_cast<std::size_t>(column)).isNumber() ? 1 : 0;
        ++result.rows;
    }
    // The texts of two rows for the parent's check cost nothing next to the rest.
    if (numbers != 3 * result.rows)
        throw std::runtime_error("SQL class: unexpected field kinds");
    if (result.rows > 0) {
        area->goTo(1);
        result.first = rowTexts(*area, columns);
        area->goTo(result.rows);
        result.last = rowTexts(*area, columns);
    }
    sql.Destroy();
    result.seconds = watch.seconds();
    result.cpuSeconds = watch.cpuSeconds();
    result.peakKib = peakResidentKib();
    return result;
}

} // namespace kiv::bench
