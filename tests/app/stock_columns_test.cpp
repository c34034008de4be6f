// The table of the stock columns against what is written out by hand: the
// CREATE TABLE statement, which must stay character for character as it is,
// names the table's columns with their types, in the table's order; a text
// column's entry takes what its CHAR(n) holds.

#include "stock_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kiv::app::stock::kCreateTable;
using kiv::app::stock::kStockColumns;
using kiv::app::stock::StockColumn;

TEST(StockColumns, TheCreateTableStatementDeclaresTheTablesColumnsInOrder)
{
    std::string built = "CREATE TABLE kivtest (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY";
    for (const StockColumn& column : kStockColumns)
        built += ", " + std::string(column.field) + " " + std::string(column.sqlType);
    built += " )";
    EXPECT_EQ(kCreateTable, built);
}

TEST(StockColumns, EachEntryTakesWhatItsColumnHolds)
{
    for (const StockColumn& column : kStockColumns) {
        SCOPED_TRACE(std::string(column.field));
        if (column.entry.picture.empty()) {
            EXPECT_EQ(column.sqlType, "CHAR(" + std::to_string(column.entry.length) + ")");
        } else {
            EXPECT_EQ(column.entry.length, 0);
            // A DECIMAL(m,d) column's entry has its d decimals.
            if (const int decimals = column.entry.decimals(); decimals > 0) {
                EXPECT_NE(column.sqlType.find("," + std::to_string(decimals) + ")"), std::string_view::npos);
            }
        }
        EXPECT_FALSE(column.header.empty());
        EXPECT_GT(column.width, 0);
    }
    EXPECT_FALSE(kStockColumns.front().editable) << "an item keeps its code";
}

} // namespace
