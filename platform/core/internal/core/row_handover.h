#pragma once

// How a query's rows go from a work area to a grid without being copied or
// written as texts first: the program's list refresh, where a million rows
// must cost no more than receiving them. An inner working, not part of the
// installed API.
//
// - The rows are core's PackedRows (core/packed_rows.h): each row holds the
//   area's columnCount() fields in the order of its columns, the bytes the
//   server sent, SQL NULL told apart from "".
// - The driver gives an open area's rows away whole (sqltab::takeRows); the
//   area keeps its columns, is left with no rows and closes as before.
// - The kit's grid keeps them as its next rows (gui::gridTakeRows) and asks
//   a CellFormat for a cell's text only when the cell is painted or read,
//   long after the area has closed; a CellFormat therefore holds what it
//   needs of the columns itself.
// - The driver and the kit never meet: the class joins them in one call,
//   kiv::gridTakeAreaRows (sqlclass/grid_take_area_rows.h), which is the
//   program's one way in.

#include <functional>
#include <string>
#include <string_view>

namespace kiv {

// One stored row, decoded: `count` fields as views into the store, and as
// many flags telling SQL NULL apart from "".
struct StoredRow {
    const std::string_view* fields = nullptr;
    const bool* nulls = nullptr;
    unsigned count = 0;
};

// The text that grid column `column` (from 0) shows for a stored row: a view
// of the row's own bytes, or of `spare` after writing the text into it. The
// caller reads the view before it asks again. A NULL field shows as a view
// without data (std::string_view()), which an empty text never is (a view of
// the row's bytes or of `spare` points somewhere): the grid sorts NULLs
// before empty texts, as the server does.
using CellFormat = std::function<std::string_view(const StoredRow& row, unsigned column, std::string& spare)>;

} // namespace kiv
