#pragma once

// The program's one way to hand a work area's rows to a grid as they were
// received (core/row_handover.h). The class joins the driver, which gives the
// rows away, and the GUI kit, which keeps them, so that neither knows the
// other. An inner working of the program, not part of the installed API.

#include "core/row_handover.h"
#include "kivsql/sql.h"

#include <string_view>

namespace kiv {

// Appends the rows of the work area that `sql` opened under `alias` (as
// SQL::Area finds it) to grid `grid` of window `window`, after the rows the
// grid holds, without copying them: the grid writes a cell's text with
// `format` only when the cell is painted or read. The area keeps its
// columns, is left with no rows (at eof) and closes with the object as
// before. False, and the grid unchanged, when `sql` has no such area. An
// undefined window or grid is fatal, as for every grid operation.
bool gridTakeAreaRows(const SQL& sql, std::string_view alias, std::string_view window, std::string_view grid,
                      CellFormat format);

} // namespace kiv
