#pragma once

// The kit's side of the hand-over of a work area's rows to a grid
// (core/row_handover.h): the grid keeps the rows as they were received
// instead of being given a row of texts for each. An inner working, not part
// of the installed API; the class calls it (kiv::gridTakeAreaRows).

#include "core/packed_rows.h"
#include "core/row_handover.h"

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
