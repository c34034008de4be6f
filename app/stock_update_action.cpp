#include "app.h"
#include "scoped_sql.h"
#include "stock_cells.h"
#include "stock_window.h"

#include "kivsql/gui_kit.h"
#include "sqlclass/grid_take_area_rows.h"

#include <algorithm>

namespace kiv::app {

namespace {

// Fills the grid from the table. `quiet`: no progress window and no box,
// and the list is emptied only once the new rows are there.
void refill(bool quiet)
{
    if (!quiet)
        gui::gridDeleteAllItems(stock::kWindow, stock::kGrid);

    ScopedSql sql;
    if (quiet)
        sql->lShowMsgs = false;
    if (!sql.connect())
        return;
    if (!sql->Select("SELECT * FROM kivtest ORDER BY code", stock::kTable))
        return;
    WorkArea* area = sql->Area(stock::kTable);
    if (!area)
        return;

    // The grid takes the rows over as the area received them and writes a
    // cell's text only when it is painted or read: a refresh then costs no
    // more than reading the table, whatever its size. The area, left without
    // rows, closes with the object as before.
    if (quiet)
        gui::gridDeleteAllItems(stock::kWindow, stock::kGrid);
    gridTakeAreaRows(*sql, stock::kTable, stock::kWindow, stock::kGrid, stock::ListCells(*area));
}

} // namespace

void TEST_UPDATE_ACTION() { refill(false); }

void reloadAfterFailedWrite()
{
    const int row = stock::selectedRow();
    refill(true);
    stock::selectRow(std::min(row, stock::rowCount()));
}

} // namespace kiv::app
