#pragma once

// What the stock list shows: the texts of the grid's cells, written from a
// work area's fields, and how wide an entry must be to show a cell whole.

#include "core/field_text.h"
#include "core/row_handover.h"
#include "kivsql/decimal.h"
#include "kivsql/value.h"
#include "kivsql/work_area.h"
#include "stock_columns.h"

#include <array>
#include <string>
#include <string_view>

namespace kiv::app::stock {

// Column 1 of a row: a whole code zero-filled to four digits, or all its
// digits when it has more (never "****", so that the row stays addressable);
// a code with a fraction (a DECIMAL or DOUBLE column of another program) with
// its exact digits, since rounded it could read as another item's code; a
// code of another kind as its value's text (valueText), "" for NULL.
std::string codeText(const Value& code);

// The cells of the list for a row of a work area on kivtest, one per stock
// column: the code as codeText() gives it, the others as core's valueText()
// of their fields (core/field_text.h). The columns are looked up in the area once; a
// cell is then written from the row's stored fields alone, so that the grid,
// which takes the area's rows over as they were received, can ask for it
// only when the cell is painted or read, long after the area has closed. A
// column that another program dropped shows as empty cells.
class ListCells {
public:
    explicit ListCells(const WorkArea& area);

    // Cell `column` (0 for the code, in the order of kStockColumns) of a row of the
    // area's fields: a view of the row's bytes, or of `spare` after writing
    // the text there. A CellFormat for the grid.
    std::string_view operator()(const StoredRow& row, unsigned column, std::string& spare) const;

private:
    struct Source {
        int index = -1;
        FieldShape shape;
    };

    std::array<Source, kStockColumns.size()> sources_;
};

// The code that Add proposes from the current row of the area that holds the
// highest code: that code + 1; 1 when there is no row, or no row has a code.
Decimal proposedCode(const WorkArea* area);

// The picture widened so that the value's whole digits fit: an entry must
// show and accept what the row holds ("9999" for 8, "99999" for 10000,
// "9999999.99" for 1234567.50).
std::string widenedPicture(std::string_view picture, const Decimal& value);
// A text entry's limit in characters (code points): `minimum`, or more when
// the text is already longer, so that an edit never cuts what the table holds.
int textLimit(std::string_view text, int minimum);

} // namespace kiv::app::stock
