// The cell texts and pictures that the stock window's actions share.

#include "app_test_support.h"
#include "scoped_sql.h"
#include "stock_cells.h"
#include "stock_item.h"

#include "sqltab/sqltab.h"

#include <gtest/gtest.h>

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

TEST(StockGrid, CellTextTrimsTextsAndKeepsDecimals)
{
    const struct {
        Value value;
        std::string text;
    } cases[] = {
        {Value("  Bolt  "), "Bolt"},     {Value("\t\r\nA1\t"), "A1\t"},
        {Value(number("3.00")), "3.00"}, {Value(number("12.5").withDecimals(2)), "12.50"},
        {Value(number("0")), "0"},       {Value(), ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(kiv::app::stock::cellText(test.value), test.text);
    }
}

TEST(StockGrid, EntriesAreWideEnoughForWhatTheyShow)
{
    using namespace kiv::app::stock;
    EXPECT_EQ(wholePicture(number("8"), 4), "9999");
    EXPECT_EQ(wholePicture(number("10000"), 4), "99999");
    EXPECT_EQ(pricePicture(number("12.50")), "999999.99");
    EXPECT_EQ(pricePicture(number("1234567.50")), "9999999.99");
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

} // namespace
