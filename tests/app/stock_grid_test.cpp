// The cell texts and pictures that the stock window's actions share.

#include "stock_grid.h"

#include <gtest/gtest.h>

namespace {

using kiv::Decimal;
using kiv::Value;

// Calls the functions for cell texts and entry sizes directly, with no window or server, and
// compares the results with values written out by hand. number() dereferences what parse()
// returns, so its argument must be a valid number.
Decimal number(const char* text) { return *Decimal::parse(text); }

TEST(StockGrid, CodeTextKeepsEveryCodeAddressable)
{
    // Four digits are a minimum: 7 is padded to 0007 and 10000 is kept whole. 0 gives 0000, but an
    // empty Value gives an empty text.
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
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(kiv::app::stock::codeText(test.code), test.text);
    }
}

TEST(StockGrid, CellTextTrimsTextsAndKeepsDecimals)
{
    // Spaces go at both ends, but a tab goes only at the front: the one after A1 stays.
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
    // The longer of text and column decides: 40 characters outgrow the 32.
    EXPECT_EQ(textLimit(std::string(40, 'x'), 32), 40);
    EXPECT_EQ(textLimit("\xC3\xA9\xC3\xA9", 1), 2) << "two characters of two bytes each";
    // The limit counts UTF-16 units, of which this character takes two.
    EXPECT_EQ(textLimit("\xF0\x9F\x98\x80", 1), 2) << "one character outside the basic plane";
}

} // namespace
