#pragma once

// What the stock list shows: the texts of the grid's cells, written from a
// work area's fields, and how wide an entry must be to show a cell whole.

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
// NULL code gives "".
std::string codeText(const Value& code);

// Columns 2 to 5: texts trimmed, numbers as decimal text with their decimals,
// NULL as "".
std::string cellText(const Value& value);

// The five cells of the list for each row of a work area on kivtest, exactly
// as codeText() and cellText() give them from the row's fields. A refresh
// lists every row of the table, so the columns are looked up once, and a text
// or a number that the server already sent as it is shown is passed on as a
// view of the area's own memory instead of becoming a Value first. A number
// that a Value cannot carry as plain digits (a DOUBLE of 1e300 or 1.5e-300, a
// DECIMAL of 60 digits) is shown as the server wrote it, trimmed. A column
// that another program dropped shows as empty cells.
class ListCells {
public:
    explicit ListCells(const WorkArea& area);

    // The cells of the area's current row, code first; valid until the next
    // call or until the area closes.
    const std::array<std::string_view, 5>& current();

private:
    struct Source {
        int index = -1;
        Kind kind = Kind::Absent;
        int decimals = -1;
        std::string spare; // a cell that had to be written out
    };
    std::string_view cell(Source& source, bool isCode);

    const WorkArea& area_;
    std::array<Source, 5> sources_;
    std::array<std::string_view, 5> cells_;
};

// The code that Add proposes from the current row of the area that holds the
// highest code: that code + 1; 1 when there is no row, or no row has a code.
Decimal proposedCode(const WorkArea* area);

// A picture of `digits` 9s, at least `minimum` of them, for a whole-number
// entry that must show and accept a value of that many digits.
std::string wholePicture(const Decimal& value, int minimum);
// "999999.99" widened so that the value's whole digits fit.
std::string pricePicture(const Decimal& value);
// A text entry's limit in characters (code points): `minimum`, or more when
// the text is already longer, so that an edit never cuts what the table holds.
int textLimit(std::string_view text, int minimum);

} // namespace kiv::app::stock
