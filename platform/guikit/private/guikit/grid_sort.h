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
// What it costs, for n rows: the order (4n bytes, kept), and while it
// sorts a key of 8 bytes a row (8n) or, for texts, a number of 4 (4n), so
// at most 12 MB for a million rows, plus at most 3 MiB of texts. No row gets
// a string of its own, every cell is read once (rarely more), and the rows
// are read in the order stored:
// - a number's key is its value as a double with the bits arranged so that
//   they order as the values do. The keys are sorted together with the rows
//   (a radix sort on the keys' bytes, in place), so that no key is looked
//   up through its row. Values of more than 15 significant digits (a BIGINT
//   past 2^53, a long DECIMAL) may share a double with another value; rows
//   whose keys tie where one of them is such a value are put in order by
//   their digits afterwards;
// - a column of texts repeats a few thousand different ones as a rule
//   (descriptions, locations): each row becomes the number of its folded
//   text among the column's different ones, those few are sorted, and the
//   rows are counted into place by the rank of their text, stable by
//   itself. Where the different texts would take more than 3 MiB, a text's
//   key is the first 8 bytes of its folded form, sorted as a number's; rows
//   whose keys tie and whose texts go on are then put in order by the rest
//   of their folded texts, written one after the other into one buffer for
//   the rows of that key (at most 3 MiB), or, where they take more, by the
//   next 8 bytes as their key, and so on.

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

// The key a cell of a column of numbers sorts by, and that of a value: a
// NULL, an empty cell and a text that is no number have keys up to
// kLastNonNumberKey, below every number's.
std::uint64_t numberSortKey(std::string_view cell);
std::uint64_t numberSortKey(double value);
inline constexpr std::uint64_t kLastNonNumberKey = 2;

} // namespace kiv::gui
