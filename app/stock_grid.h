#pragma once

// What the stock window's procedures share: the names of the window and its
// grid, the texts of the grid's cells, and the row key read back from them.

#include "kivsql/decimal.h"
#include "kivsql/value.h"
#include "kivsql/work_area.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::app {
class ScopedSql;
}

namespace kiv::app::stock {

inline constexpr std::string_view kWindow = "Test";
inline constexpr std::string_view kGrid = "Grid_1";
inline constexpr std::string_view kTable = "kivtest";

// Grid columns, from 1 as the grid counts them.
enum Column { kCode = 1, kDescription, kLocation, kStock, kPrice };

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

// The row condition for a code text on the connected object's session:
// code = "<text>", the text escaped for that session, so that it matches
// that text and nothing else even when another program made code a text
// column and stored quotes or backslashes in it. The server compares the
// quoted text with a numeric column as a number, so leading zeros and the
// blanks of an untrimmed cell do not matter; the program's own digit codes
// need no escaping and go as they are shown.
std::string rowCondition(ScopedSql& sql, std::string_view codeText);

// False, after telling the user why in an information box, when the code text
// is empty: such a row has a NULL code and no condition on code addresses it
// (code = "" would match code 0 instead).
bool isAddressable(std::string_view codeText);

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

// How an update writes a text value that begins with the class's no-quote
// marker: as the data the user typed, or as the SQL expression that the
// program itself wrote ("@ price * 1.10").
enum class Texts { Data, Expressions };

// Updates kivtest with the columns on the row of that code, through an SQL
// object of its own that is destroyed on every exit. True when a row had that
// code, changed or not. False when the class reported a failure, and when no
// row had that code (deleted meanwhile, or a code that reads as no stored
// value): then the list has been refreshed, the selected row selected again
// and the user told with showNotFound(), so the caller just ends.
bool updateItem(std::string_view codeText, ColumnMap columns, Texts texts);

// The selected row and its code, trimmed, for an action that changes that
// item; nothing when no row is selected, or when the row has no code (after
// telling the user, as isAddressable does).
struct SelectedItem {
    int row = 0;
    std::string code;
};
std::optional<SelectedItem> selectedItem();

// Grid access on the stock window.
int selectedRow();
int rowCount();
std::string cell(int row, Column column);
// Selects the row (none for 0 or a row past the end) and focuses the grid.
void selectRow(int row);

// The information box that ends a successful action.
void showDone();
// The exclamation box that ends, in place of "Done!", an action whose
// statement matched no row: nothing was changed.
void showNotFound();

} // namespace kiv::app::stock
