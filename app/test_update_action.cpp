/*
 * Empties the stock grid, then fills it again from the table in code order, so a failed connection
 * or read leaves the list empty.
 */
#include "app.h"
#include "scoped_sql.h"
#include "stock_cells.h"
#include "stock_window.h"

#include "kivsql/gui_kit.h"

namespace kiv::app {

void TEST_UPDATE_ACTION()
{
    gui::gridDeleteAllItems(stock::kWindow, stock::kGrid);

    ScopedSql sql;
    if (!sql.connect())
        return;
    if (!sql->Select("SELECT * FROM kivtest ORDER BY code", stock::kTable))
        return;
    WorkArea* area = sql->Area(stock::kTable);
    if (!area)
        return;

    // One object serves the whole loop: current() is asked again after each skip().
    stock::ListCells cells(*area);
    for (; !area->eof(); area->skip()) {
        const auto& row = cells.current();
        gui::gridAddItem(stock::kWindow, stock::kGrid, {row[0], row[1], row[2], row[3], row[4]});
    }
}

} // namespace kiv::app
