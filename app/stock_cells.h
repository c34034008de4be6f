#pragma once

// What the stock list shows: the texts of the grid's cells, written from a
// work area's fields, and how wide an entry must be to show a cell whole.

#include "core/field_text.h"
#include "core/row_handover.h"
#include "kivsql/decimal.h"
#include "kivsql/value.h"
#include "kivsql/work_area.h"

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

// The five cells of the list for a row of a work area on kivtest: the code
// as codeText() gives it, the other four as core's valueText() of their
// fields (core/field_text.h). The columns are looked up in the area once; a
// cell is then written from the row's stored fields alone, so that the grid,
// which takes the area's rows over as they were received, can ask for it
// only when the cell is painted or read, long after the area has closed. A
// column that another program dropped shows as empty cells.
class ListCells {
public:
    explicit ListCells(const WorkArea& area);

    // Cell `column` (0 for the code ... 4 for the price) of a row of the
    // area's fields: a view of the row's bytes, or of `spare` after writing
    // the text there. A CellFormat for the grid.
    std::string_view operator()(const StoredRow& row, unsigned column, std::string& spare) const;

private:
    struct Source {
        int index = -1;
        FieldShape shape;
    };

    std::array<Source, 5> sources_;
};

// The code that Add proposes from the current row of the area that holds the
// highest code: that code + 1; 1 when there is no row, or no row has a code.
Decimal proposedCode(const WorkArea* area);

// A picture of `digits` 9s, at least `minimum` of them, for a whole-number
// entry that must show and accept a value of that many digits.
std::string wholePicture(const Decimal& value, int minimum);
// "999999.99" widened so that the value's whole digits fit.
std::string pricePicture(const Decimal& value);
// Characters the CHAR(128) columns description and location hold, and so
// their entries take.
inline constexpr int kTextColumnLength = 128;

// A text entry's limit in characters (code points): `minimum`, or more when
// the text is already longer, so that an edit never cuts what the table holds.
int textLimit(std::string_view text, int minimum);

} // namespace kiv::app::stock
