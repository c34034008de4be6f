#pragma once

// Texts as a list compares them: a grid sorts, the type-ahead and the find
// line match on the folded form of a cell, never on the cell itself.
//
// Folding takes each character to lower case and strips its accents, so that
// "ÉCROU", "Écrou" and "ecrou" fold alike, as do "Ñandú" and "nandu": the
// common cases ordered as the server's default collations order them (the
// case- and accent-insensitive ones, utf8mb4_general_ci and its successors).
// A character folds to the base letter of its canonical decomposition with
// the combining marks dropped (a lone combining mark vanishes), then to its
// case fold; a few letters that have no decomposition but are read as plain
// letters with a stroke or a ligature fold to them (ß "ss", æ "ae", œ "oe",
// ø "o", đ "d", ł "l"...). Anything else (punctuation, digits, scripts
// without accents) keeps its code point, and folded texts then order by
// code point, as the server orders digits, blanks and most punctuation.
// Bytes that are no UTF-8 fold as the replacement character the grid shows
// for them.
//
// The result is UTF-8 again, so its bytes order as its characters do, and it
// never holds a zero byte (a NUL character folds to U+0001): a sort key can
// pad with zeros. A precomputed key of the whole text would cost every row
// its text once more; the grid folds each cell when it needs it, into a
// buffer of its own, and keeps at most eight bytes of it per row
// (grid_sort.h). The first character outside Basic Latin fills a table of
// the folds of the 65,536 characters of the Basic Multilingual Plane as they
// are met (256 KiB, kept), so that a text is folded without a Qt string.

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::gui {

// Appends the folded form of the UTF-8 text to `out`.
void appendFolded(std::string_view text, std::string& out);
std::string folded(std::string_view text);

// Writes at most `count` bytes of the folded text, from its byte `skip` on,
// to `out`; returns how many it wrote (fewer when the folded text ends
// first). Folds no further than it needs.
std::size_t foldedBytes(std::string_view text, std::size_t skip, char* out, std::size_t count);

} // namespace kiv::gui
