#pragma once

// The order in which a grid shows its rows sorted by a column. The rows stay
// stored as they came; a sort only makes the list of stored rows in the
// order shown (GridModel keeps it), 4 bytes a row.
//
// A column of numbers orders by value, a column of texts by the folded text
// (text_fold.h). A NULL cell (a view without data, core/row_handover.h)
// comes first, then an empty one, then, in a column of numbers, a text that
// is no number, then the rest; descending is the other way round. Rows that
// tie keep the order they are stored in, both ways: the sort is stable.
//
// What it costs, for n rows: the order (4n bytes, kept) and a key of 8
// bytes a row while it sorts (8n), so 12 MB for a million rows, plus at
// most 2 MiB for the rows whose texts begin alike (below). No row gets a
// string of its own, and every cell is read once or twice:
// - a number's key is its value as a double with the bits arranged so that
//   they order as the values do. Values of more than 15 significant digits
//   (a BIGINT past 2^53, a long DECIMAL) may share a double with another
//   value; rows whose keys tie where one of them is such a value are put in
//   order by their digits afterwards;
// - a text's key is the first 8 bytes of its folded form. Rows whose keys
//   tie and whose texts go on are then put in order by the rest of their
//   folded texts, which are written one after the other into one buffer for
//   the rows of that key (at most 2 MiB); where they take more, the next 8
//   bytes become the key of those rows, and so on.

#include "kivsql/gui_kit.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kiv::gui {

// The text of the cell of stored row `row` (from 0) in the column sorted by,
// valid until the next call.
using CellSource = std::function<std::string_view(std::uint32_t row)>;

// Sets `order` to the stored rows 0 .. count-1 in the order of their cells.
void sortRows(std::vector<std::uint32_t>& order, std::uint32_t count, ColumnKind kind, bool descending,
              const CellSource& cell);

// Compares two cells of a column of `kind` as the sort does (negative, 0 or
// positive), ties not broken. Folds texts on every call: for a few cells,
// not for a list.
int compareCells(std::string_view a, std::string_view b, ColumnKind kind);

} // namespace kiv::gui
