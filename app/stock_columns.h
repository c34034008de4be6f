#pragma once

// The columns of the stock list, one row each: the table's column and its
// type, the grid's header, width and alignment, the dialogs' label and
// entry, and whether Modify may change it. The grid, the list's cells, the
// Add and Modify dialogs and the maps they fill are all made from this table,
// so a new column is one new row here (and one in the CREATE TABLE statement,
// which a test holds against this table character for character).

#include "kivsql/gui_kit.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace kiv::app::stock {

// What a dialog's entry for a column takes: a number by its picture ("9999",
// "999999.99"), or a text of at most `length` characters.
struct ColumnEntry {
    std::string_view picture; // "" for a text entry
    int length = 0;           // a text entry's characters

    // A column whose entry takes a number holds numbers: the grid sorts it
    // by value and its type-ahead reads past leading zeros.
    constexpr gui::ColumnKind kind() const { return picture.empty() ? gui::ColumnKind::Text : gui::ColumnKind::Number; }

    // A number entry's decimals: the 9s after the picture's point.
    constexpr int decimals() const
    {
        const std::size_t point = picture.find('.');
        return point == std::string_view::npos ? 0 : static_cast<int>(picture.size() - point - 1);
    }
};

struct StockColumn {
    std::string_view field;   // the column of kivtest
    std::string_view sqlType; // as CREATE TABLE declares it
    std::string_view header;  // the grid's header
    int width = 0;            // the grid column's width in pixels
    gui::Align align = gui::Align::Left;
    std::string_view label; // in the Add and Modify dialogs
    ColumnEntry entry;
    bool editable = true; // Modify may change it (the code never changes)
};

// Characters the CHAR(128) columns description and location hold, and so
// their entries take.
inline constexpr int kTextColumnLength = 128;

inline constexpr std::array<StockColumn, 5> kStockColumns{{
    {"code", "INT UNSIGNED UNIQUE", "Code", 60, gui::Align::Centre, "Code:", {"9999", 0}, false},
    {"description", "CHAR(128)", "Description", 220, gui::Align::Left, "Description:", {"", kTextColumnLength}, true},
    {"location", "CHAR(128)", "Location", 220, gui::Align::Left, "Location", {"", kTextColumnLength}, true},
    {"stock", "BIGINT UNSIGNED", "Stock", 80, gui::Align::Right, "Stock", {"9999", 0}, true},
    {"price", "DECIMAL(16,2) UNSIGNED", "Price", 80, gui::Align::Right, "Price", {"999999.99", 0}, true},
}};

// The statement "Create Table" sends, character for character (the blank
// before the closing parenthesis included); no engine or character set is
// named, so the server's defaults apply. A test holds it against the rows
// above: the row identity first, then each column with its type, in order.
inline constexpr std::string_view kCreateTable =
    "CREATE TABLE kivtest (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, code INT UNSIGNED UNIQUE, "
    "description CHAR(128), location CHAR(128), stock BIGINT UNSIGNED, price DECIMAL(16,2) UNSIGNED )";

// Grid columns, from 1 as the grid counts them, in the table's order.
enum Column { kCode = 1, kDescription, kLocation, kStock, kPrice };

constexpr const StockColumn& stockColumn(Column column) { return kStockColumns[static_cast<std::size_t>(column) - 1]; }

static_assert(stockColumn(kCode).field == "code" && stockColumn(kDescription).field == "description"
                  && stockColumn(kLocation).field == "location" && stockColumn(kStock).field == "stock"
                  && stockColumn(kPrice).field == "price" && kStockColumns.size() == kPrice,
              "the grid's columns are the table's, in its order");

} // namespace kiv::app::stock
