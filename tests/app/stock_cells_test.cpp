// The cell texts and pictures that the stock window's actions share.

#include "app.h"
#include "app_test_support.h"
#include "scoped_sql.h"
#include "stock_cells.h"
#include "stock_item.h"

#include "core/field_text.h"
#include "core/text.h"
#include "kivsql/work_area.h"
#include "sqltab/sqltab.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kiv::Decimal;
using kiv::Value;

Decimal number(const char* text) { return *Decimal::parse(text); }

TEST(StockGrid, CodeTextKeepsEveryCodeAddressable)
{
    const struct {
        Value code;
        std::string text;
    } cases[] = {
        {Value(number("7")), "0007"},
        {Value(number("0")), "0000"},
        {Value(number("9999")), "9999"},
        {Value(number("10000")), "10000"},
        {Value(number("4294967295")), "4294967295"},
        {Value(), ""},
        // Codes with a fraction, from a DECIMAL or DOUBLE column of another
        // program: rounded, 0.60 and 1.40 would both read as item 1.
        {Value(number("1.00")), "0001"},
        {Value(number("0.60")), "0.60"},
        {Value(number("1.40")), "1.40"},
        {Value(number("7.5")), "7.5"},
        {Value(number("-0.5")), "-0.5"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(kiv::app::stock::codeText(test.code), test.text);
    }
}

TEST(StockGrid, EntriesAreWideEnoughForWhatTheyShow)
{
    using namespace kiv::app::stock;
    EXPECT_EQ(widenedPicture("9999", number("8")), "9999");
    EXPECT_EQ(widenedPicture("9999", number("10000")), "99999");
    EXPECT_EQ(widenedPicture("999999.99", number("12.50")), "999999.99");
    EXPECT_EQ(widenedPicture("999999.99", number("1234567.50")), "9999999.99");
    EXPECT_EQ(textLimit("Bolt", 32), 32);
    EXPECT_EQ(textLimit(std::string(40, 'x'), 32), 40);
    EXPECT_EQ(textLimit("\xC3\xA9\xC3\xA9", 1), 2) << "two characters of two bytes each";
    EXPECT_EQ(textLimit("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1), 2) << "two characters outside the basic plane";
}

} // namespace

namespace {

// The condition that Delete, Modify and Price 10%+ send, built on a connected
// object, as its session reads quoted text at that moment.
TEST(StockGrid, RowConditionMatchesOnlyTheCodeTextInEitherMode)
{
    apptest::startUpOnce();
    const struct {
        const char* code;
        const char* escaping; // the server's default mode
        const char* literal;  // NO_BACKSLASH_ESCAPES
    } cases[] = {
        {"0042", R"(code = "0042")", R"(code = "0042")"},
        {"12345", R"(code = "12345")", R"(code = "12345")"},
        {R"(9" OR "1"="1)", R"(code = "9"" OR ""1""=""1")", R"(code = "9"" OR ""1""=""1")"},
        {R"(a\b)", R"(code = "a\\b")", R"(code = "a\b")"},
        {R"(x\)", R"(code = "x\\")", R"(code = "x\")"},
        {"it's", R"(code = "it's")", R"(code = "it's")"},
    };
    kivtest::ModalAnswerer answerer; // an error box would be unexpected
    kiv::app::ScopedSql sql;
    ASSERT_TRUE(sql.connect());
    for (const bool literal : {false, true}) {
        SCOPED_TRACE(literal ? "NO_BACKSLASH_ESCAPES" : "default mode");
        // The session's own mode, switched on the object's connection: the
        // condition must follow it at once, not the mode of the login.
        ASSERT_TRUE(sql->Exec(literal ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                      : "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')"));
        for (const auto& test : cases) {
            SCOPED_TRACE(test.code);
            const std::string condition = kiv::app::stock::rowCondition(sql, test.code);
            EXPECT_EQ(condition, literal ? test.literal : test.escaping);
            // The server reads the quoted part back as the code text itself.
            ASSERT_TRUE(sql->Select("SELECT " + condition.substr(7) + " AS code", "kivtest"));
            kiv::sqltab::WorkArea* area = kiv::sqltab::currentArea();
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->fieldText(0), test.code);
            EXPECT_EQ(sql->CloseAreas(), 1);
        }
    }
    EXPECT_EQ(answerer.unexpected(), 0);
}

// The code that Add proposes, read from the area that holds the highest code.
TEST(StockGrid, ProposedCodeSurvivesCodesBeyondTheValue)
{
    apptest::startUpOnce();
    const struct {
        const char* select;
        const char* proposal;
    } cases[] = {
        {"SELECT 41 AS code", "42"},
        {"SELECT CAST(7.60 AS DECIMAL(12,2)) AS code", "9"},
        // The area raises for this code's Value; there is no next code either.
        {"SELECT 1e300 AS code", "1"},
    };
    kivtest::ModalAnswerer answerer; // an error box would be unexpected
    for (const auto& test : cases) {
        SCOPED_TRACE(test.select);
        kiv::app::ScopedSql sql;
        ASSERT_TRUE(sql.connect());
        ASSERT_TRUE(sql->Select(test.select, "kivtest"));
        EXPECT_EQ(kiv::app::stock::proposedCode(kiv::sqltab::currentArea()).toText(), test.proposal);
    }
    EXPECT_EQ(answerer.unexpected(), 0);
}

// The list's cells and the class's values follow one rule: for every column
// shape of the refresh tests, each cell that the list shows after a refresh
// is the text of that field as a program reads it through the class:
// codeText() of the code's value, valueText() of the others'. Where the
// class gives no value that a text can show (a number beyond Decimal's
// digits, which the area refuses, or one whose plain text would run past 38
// decimals) the cell is the server's text, trimmed. A column that another
// program dropped shows as empty cells.
class ListCellsTest : public apptest::StockTest {
protected:
    // The field's text as read through the class.
    static std::string classText(const kiv::WorkArea& area, std::size_t column, bool isCode)
    {
        kiv::Value value;
        try {
            value = area.field(column);
        } catch (const std::range_error&) {
            return kiv::trimmed(area.fieldText(column));
        }
        if (value.isNumber() && value.number().decimals() > 38)
            return kiv::trimmed(area.fieldText(column));
        return isCode ? kiv::app::stock::codeText(value) : kiv::valueText(value);
    }
};

TEST_F(ListCellsTest, EveryCellIsTheTextOfTheFieldReadThroughTheClass)
{
    const std::string sixtyDigits = "123456789012345678901234567890123456789012345678901234567890";
    const struct {
        const char* columns;
        std::vector<std::string> tuples;
        const char* change; // after the rows are in; nullptr for none
    } cases[] = {
        {"code INT(4) UNSIGNED ZEROFILL, description TEXT, location DATE, stock INT, price FLOAT",
         {"(42, '  long text  ', '2024-01-05', -7, 1.5)", "(12345, 'x', '0000-00-00', 0, -0.25)",
          "(7, NULL, NULL, 123, 100)", "(0, '', '1999-12-31', NULL, NULL)"},
         nullptr},
        {"code INT, description VARCHAR(10), location CHAR(3), stock DECIMAL(10,2), price DOUBLE(10,3)",
         {"(-5, 'a\\t', ' b', -0.5, 2.5)", "(-12345, '', 'c', 0, -1)", "(0, 'z', 'd', 12.34, 0.05)",
          "(99999, 'y', 'e', -0.00, 1e6)", "(NULL, NULL, NULL, NULL, NULL)"},
         nullptr},
        {"code DECIMAL(6,2), description CHAR(5), location CHAR(1), stock BIGINT UNSIGNED, price DECIMAL(38,0)",
         {"(7.5, 'q', 'l', 18446744073709551615, 12345678901234567890123456789012345678)", "(12.49, 'r', 'l', 1, 0)",
          "(1.00, 's', 'l', 2, -99999999999999999999999999999999999999)"},
         "ALTER TABLE kivtest DROP COLUMN location"},
        {"code DOUBLE, description CHAR(32), location CHAR(32), stock DECIMAL(65,0), price DOUBLE",
         {"(1e300, 'huge', 'A', " + sixtyDigits + ", 1e300)", "(2, 'tiny', 'B', -" + sixtyDigits + ", -1.5e-300)",
          "(3, 'plain', 'C', 5, 2.5)", "(0.60, 'fraction', 'D', 7, 1e-7)"},
         nullptr},
    };
    static constexpr std::string_view kNames[] = {"code", "description", "location", "stock", "price"};
    kiv::app::defineStockWindow();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.columns);
        ASSERT_NO_FATAL_FAILURE(recreateTable(test.columns, test.tuples, test.change));
        kiv::app::TEST_UPDATE_ACTION();
        const apptest::GridRows cells = apptest::gridRows();

        kivtest::ModalAnswerer answerer; // an error box would be unexpected
        kiv::app::ScopedSql sql;
        ASSERT_TRUE(sql.connect());
        ASSERT_TRUE(sql->Select("SELECT * FROM kivtest ORDER BY code", "compared"));
        kiv::WorkArea* area = sql->Area("compared");
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(cells.size(), test.tuples.size());
        ASSERT_EQ(area->rowCount(), cells.size());
        for (std::size_t row = 0; row < cells.size(); ++row, area->skip()) {
            ASSERT_EQ(cells[row].size(), std::size(kNames));
            for (std::size_t column = 0; column < std::size(kNames); ++column) {
                SCOPED_TRACE("row " + std::to_string(row + 1) + ", " + std::string(kNames[column]));
                const int index = area->columnIndex(kNames[column]);
                const std::string expected =
                    index < 0 ? std::string() : classText(*area, static_cast<std::size_t>(index), column == 0);
                EXPECT_EQ(cells[row][column], expected);
            }
        }
        EXPECT_EQ(answerer.unexpected(), 0);
    }
}

} // namespace
