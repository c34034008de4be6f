#pragma once

// How a grid shows rows that it took over as they were received (a work
// area's packed rows, core/packed_rows.h) instead of being given their texts:
// it keeps the rows and asks a cell format for a cell's text only when the
// cell is painted or read. The program's own inner working, between the
// program, which knows what its columns show, and the GUI kit, which knows
// nothing of the driver; not part of the installed API.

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
// caller reads the view before it asks again.
using CellFormat = std::function<std::string_view(const StoredRow& row, unsigned column, std::string& spare)>;

} // namespace kiv
