/*
 * Hands the rows of the work area found by alias to a grid; false, with the grid untouched, when
 * there is none.
 */
#include "sqlclass/grid_take_area_rows.h"

#include "guikit/grid_take_rows.h"
#include "sqltab/sqltab.h"

#include <utility>

namespace kiv {

bool gridTakeAreaRows(const SQL& sql, std::string_view alias, std::string_view window, std::string_view grid,
                      CellFormat format)
{
    WorkArea* area = sql.Area(alias);
    if (!area)
        return false;
    const auto fieldCount = static_cast<unsigned>(area->columnCount());
    // An area the registry does not hold gives a default PackedRows, and the result is still true.
    gui::gridTakeRows(window, grid, sqltab::takeRows(*area), fieldCount, std::move(format));
    return true;
}

} // namespace kiv
