#include "kivsql/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

struct ParseCase {
    const char* input;
    const char* text; // toText() of the parsed value
    // Trailing zeros count, so "12.50" has 2. An exponent shifts the count: "1e-5" gets 5, while
    // "1.5E3" becomes 1500 with 0.
    int decimals;
};

TEST(Decimal, ParsesColumnValuesDigitForDigit)
{
    const ParseCase cases[] = {
        {"0", "0", 0},
        {"7", "7", 0},
        {"4294967295", "4294967295", 0},                     // INT UNSIGNED max
        {"18446744073709551615", "18446744073709551615", 0}, // BIGINT UNSIGNED max
        {"-9223372036854775808", "-9223372036854775808", 0}, // BIGINT min
        {"99999999999999.99", "99999999999999.99", 2},       // DECIMAL(16,2) max
        {"-99999999999999.99", "-99999999999999.99", 2},
        {"12.50", "12.50", 2},
        {"-0.05", "-0.05", 2},
        {"0.1", "0.1", 1},      // DOUBLE 0.1 as the server writes it
        {"1e-5", "0.00001", 5}, // ... and 1e-05
        {"1e-05", "0.00001", 5},
        {"1.5E3", "1500", 0},
        {"1e20", "100000000000000000000", 0},
        {"+3.", "3", 0},
        {".5", "0.5", 1},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto d = Decimal::parse(c.input);
        // An assertion that stops the test, because the lines below dereference d.
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->toText(), c.text);
        EXPECT_EQ(d->decimals(), c.decimals);
    }
}

// Short plain texts (up to 19 characters, no exponent) take a fast way;
// the same text with "e0" behind it takes the general one, and both must
// read the same value with the same decimals, at the fast way's edges too.
TEST(Decimal, ShortPlainTextsReadAsTheGeneralWayReadsThem)
{
    // The run of nines is larger than a signed 64-bit integer can hold but fits an unsigned one,
    // so a fast way that used the signed type would show here. Signs, a missing digit on either
    // side of the point and leading zeros are covered as well.
    for (const char* input :
         {"0", "-0", "+0", "-0.00", "0.", "-.5", "+.25", "007", "000000000000000000.1", "9999999999999999999",
          "-999999999999999999", "999999999999999999.", "12345678901234567.5", "-1234567890123456.78",
          ".0000000000000000001", "4294967295", "42.00"}) {
        SCOPED_TRACE(input);
        const auto fast = Decimal::parse(input);
        const auto general = Decimal::parse(std::string(input) + "e0");
        ASSERT_TRUE(fast.has_value());
        ASSERT_TRUE(general.has_value());
        EXPECT_EQ(fast->toText(), general->toText());
        EXPECT_EQ(fast->decimals(), general->decimals());
        // Equality ignores the scale, 1.5 being equal to 1.50, which is why the decimals are
        // compared separately above.
        EXPECT_EQ(*fast, *general);
    }
    // Agreement alone would also pass if both ways were wrong alike, so two results are fixed as
    // literal texts. Negative zero drops its sign but keeps its two decimals.
    EXPECT_EQ(Decimal::parse("9999999999999999999")->toText(), "9999999999999999999");
    EXPECT_EQ(Decimal::parse("-0.00")->toText(), "0.00");
}

TEST(Decimal, RejectsWhatIsNotANumber)
{
    // The whole text has to be one number: a single sign and point at most, at least one digit,
    // digits after an "e", and no blanks at either end. By contrast ".5" and "+3." are accepted
    // above.
    for (const char* input :
         {"",    "-",   "+",     ".",    "-.",
          "+-1", "--1", "1-",    "1.2.", "..5",
          "1 ",  "abc", "1.2.3", "12 ",  " 12",
          "1e",  "1e+", "0x10",  "1,5",  "123456789012345678901234567890123456789" /* 39 digits */}) {
        SCOPED_TRACE(input);
        EXPECT_FALSE(Decimal::parse(input).has_value());
    }
}

struct RoundCase {
    const char* input;
    int decimals;
    const char* text;
};

TEST(Decimal, RoundsHalfAwayFromZeroOnTheDecimalDigits)
{
    // The cut is judged once on the full remainder: 1.4999 to 0 decimals is 1, whereas rounding
    // digit by digit would climb through 1.5 to 2. A carry may add a digit, as with
    // 99999999999999.995, and asking for more decimals appends zeros.
    const RoundCase cases[] = {
        {"12.5", 2, "12.50"},
        {"1.005", 2, "1.01"}, // 1.005 is below half as a double
        {"2.675", 2, "2.68"},
        {"-2.675", 2, "-2.68"},
        {"0.5", 0, "1"},
        {"-0.5", 0, "-1"},
        {"1.4999", 0, "1"},
        {"-0.004", 2, "0.00"}, // never "-0.00"
        {"99999999999999.995", 2, "100000000000000.00"},
        {"7", 0, "7"},
        {"7", 3, "7.000"},
        {"0.000001", 2, "0.00"},
        {"1.15", 1, "1.2"},
        {"-1.25", 1, "-1.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " to " + std::to_string(c.decimals));
        EXPECT_EQ(Decimal::parse(c.input)->withDecimals(c.decimals).toText(), c.text);
    }
}

TEST(Decimal, ZeroFilledTextFillsOrOverflowsToStars)
{
    const struct {
        const char* input;
        // The width includes the sign: -7 in 4 is "-007", and -1000 needs five places and turns to
        // stars. Decimals are rounded away first, so 6.5 fills as 7.
        int width;
        const char* text;
    } cases[] = {
        {"7", 4, "0007"},    {"42", 4, "0042"},
        {"9999", 4, "9999"}, {"10000", 4, "****"},
        {"0", 4, "0000"},    {"-7", 4, "-007"},
        {"-999", 4, "-999"}, {"-1000", 4, "****"},
        {"6.5", 4, "0007"},  {"18446744073709551615", 20, "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Decimal::parse(c.input)->zeroFilled(c.width), c.text);
    }
}

TEST(Decimal, ComparesByValueAcrossScales)
{
    const Decimal a = *Decimal::parse("1.5");
    const Decimal b = *Decimal::parse("1.50");
    EXPECT_EQ(a, b);
    EXPECT_LT(*Decimal::parse("-2"), *Decimal::parse("-1.99"));
    // Both numbers round to the same double, so a comparison by way of double would call them
    // equal.
    EXPECT_GT(*Decimal::parse("18446744073709551615"), *Decimal::parse("18446744073709551614.99"));
    // Aligning scales overflows the coefficient: the larger magnitude still wins.
    EXPECT_GT(*Decimal::parse("12345678901234567890123456789012345678"), *Decimal::parse("0.001"));
    // Bringing 38 digits to three decimals would take 41. With negative numbers the larger
    // magnitude is the lesser value, so the shortcut has to heed the sign.
    EXPECT_LT(*Decimal::parse("-12345678901234567890123456789012345678"), *Decimal::parse("-0.001"));
}

TEST(Decimal, PlusIsExactAndReportsOverflow)
{
    EXPECT_EQ(Decimal::fromUnsigned(9999).plus(Decimal::fromInteger(1))->toText(), "10000");
    // In doubles this sum is 0.30000000000000004.
    EXPECT_EQ(Decimal::parse("0.1")->plus(*Decimal::parse("0.2"))->toText(), "0.3");
    EXPECT_EQ(Decimal::fromUnsigned(18446744073709551615ull).plus(Decimal::fromInteger(1))->toText(),
              "18446744073709551616");
    // 38 nines plus 1 needs a 39th digit, so there is no result. In the same way 1e38 is refused
    // below, while 1e37, a 1 with 37 zeros, just fits.
    EXPECT_FALSE(Decimal::parse("99999999999999999999999999999999999999")->plus(Decimal::fromInteger(1)).has_value());
    EXPECT_FALSE(Decimal::parse("1e38").has_value());
    EXPECT_EQ(Decimal::parse("1e37")->toText(), "1" + std::string(37, '0'));
}

TEST(Decimal, ToDoubleIsTheNearestDouble)
{
    // Exact equality is meant: the result must be the very double that the compiler makes of the
    // literal.
    EXPECT_EQ(Decimal::parse("0.1")->toDouble(), 0.1);
    EXPECT_EQ(Decimal::parse("-12.50")->toDouble(), -12.5);
}

TEST(Decimal, PlainTextIsExactlyWhatToTextWrites)
{
    // A text is plain when toText() would write the same characters for that value at the given
    // decimals. "12" with 2 fails because "12.00" would be written, and "-0" because zero carries
    // no sign.
    const struct {
        const char* text;
        int decimals;
        bool plain;
    } cases[] = {
        {"0", 0, true},
        {"42", 0, true},
        {"-42", 0, true},
        {"18446744073709551615", 0, true},
        {"12.50", 2, true},
        {"0.05", 2, true},
        {"-0.05", 2, true},
        {"99999999999999.99", 2, true},
        {"12345678901234567890123456789012345678", 0, true},
        {"0042", 0, false}, // ZEROFILL
        {"00", 0, false},
        {"-0", 0, false},
        {"-0.00", 2, false},
        {"12.5", 2, false},
        {"12.500", 2, false},
        {"12.", 0, false},
        {"12", 2, false},
        {".50", 2, false},
        {"+3", 0, false},
        {"1e5", 0, false},
        {"1.5", -1, false}, // FLOAT without a declared scale
        {"", 0, false},
        {"-", 0, false},
        {" 7", 0, false},
        {"7 ", 0, false},
        {"123456789012345678901234567890123456789", 0, false}, // beyond the coefficient
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.decimals));
        EXPECT_EQ(Decimal::isPlainText(c.text, c.decimals), c.plain);
        // The round trip is limited to plain texts, since parse() gives nothing to dereference for
        // others such as "" or "-".
        if (c.plain) {
            EXPECT_EQ(Decimal::parse(c.text)->withDecimals(c.decimals).toText(), c.text);
        }
    }
    // Every text that toText() writes passes, whatever its size.
    for (const char* input : {"0", "1", "-1", "0.001", "-123.4567", "9223372036854775807", "18446744073709551616",
                              "-99999999999999999999999999999999999999", "100000000000000000000"}) {
        const Decimal value = *Decimal::parse(input);
        SCOPED_TRACE(input);
        EXPECT_TRUE(Decimal::isPlainText(value.toText(), value.decimals()));
    }
}

} // namespace
} // namespace kiv
