#pragma once

// The kit's side of the program's list refresh: a grid takes over the rows
// that a work area received instead of being given a row of texts for each.
// An inner working of the program, not part of the installed API: the rows
// are core's PackedRows, which the kit and the driver both know, so that
// neither needs the other.

#include "core/cell_format.h"
#include "core/packed_rows.h"

#include <string_view>

namespace kiv::gui {

// Appends `rows`, each of `fieldCount` fields, to the grid without copying
// them: the grid keeps them and writes a cell's text with `format` only when
// the cell is painted or read (gridCell). They are counted and selectable at
// once, after the rows the grid held before (of either kind); rows of texts
// added later follow them. An empty `rows` adds nothing. An undefined window
// or grid is fatal, as for every grid operation.
void gridTakeRows(std::string_view window, std::string_view grid, PackedRows rows, unsigned fieldCount,
                  CellFormat format);

} // namespace kiv::gui
