// The one rule from a stored field to its value and to that value's text.

#include "core/field_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using kiv::Decimal;
using kiv::FieldShape;
using kiv::Kind;
using kiv::Value;

// Dereferences without a check, so pass just literals that Decimal::parse() accepts.
Decimal number(const char* text) { return *Decimal::parse(text); }

// Too long for a Decimal, so a field holding it has no Value.
const std::string kSixtyDigits = "123456789012345678901234567890123456789012345678901234567890";
// The longest whole number that a Decimal can hold.
const std::string kThirtyEightDigits = "12345678901234567890123456789012345678";

// The second member is the column's number of decimals. For the number shapes 0 or more means that
// values are brought to that scale; -1 on a number leaves the decimals to the text itself, and the
// shapes that are not numbers carry -1 too.
constexpr FieldShape kText{Kind::Text, -1};
constexpr FieldShape kLongText{Kind::LongText, -1};
constexpr FieldShape kWhole{Kind::Number, 0};
constexpr FieldShape kTwoDecimals{Kind::Number, 2};
constexpr FieldShape kThreeDecimals{Kind::Number, 3}; // DOUBLE(10,3)
constexpr FieldShape kReal{Kind::Number, -1};         // FLOAT, DOUBLE
constexpr FieldShape kDate{Kind::Date, -1};
constexpr FieldShape kDateTime{Kind::DateTime, -1};

TEST(FieldText, ValueTextTrimsTextsAndKeepsDecimals)
{
    // Trimming is uneven: blanks, tabs and line ends go from the front, but just blanks from the
    // back, so "\t\r\nA1\t" becomes "A1\t". Numbers keep their scale, 3.00 staying "3.00". An
    // empty date, an empty Value and a List have no text.
    const struct {
        Value value;
        std::string text;
    } cases[] = {
        {Value("  Bolt  "), "Bolt"},
        {Value("\t\r\nA1\t"), "A1\t"},
        {Value(kiv::LongText{" long text  "}), "long text"},
        {Value(number("3.00")), "3.00"},
        {Value(number("12.5").withDecimals(2)), "12.50"},
        {Value(number("0")), "0"},
        {Value(number("-0.5")), "-0.5"},
        {Value(kiv::Date{2024, 1, 5}), "2024-01-05"},
        {Value(kiv::Date{}), ""},
        {Value(kiv::DateTime{"2024-03-05 10:20:30 "}), "2024-03-05 10:20:30"},
        {Value(true), "T"},
        {Value(false), "F"},
        {Value(), ""},
        {Value(kiv::List{}), ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(kiv::valueText(test.value), test.text);
    }
}

TEST(FieldText, FieldValueIsAValueOfTheColumnsKind)
{
    // Texts keep their blanks here, because trimming belongs to valueText(). Numbers take the
    // column's scale at once: 2.345 in a column of two decimals is stored as 2.35, the half going
    // away from zero.
    const struct {
        const char* name;
        FieldShape shape;
        std::string bytes;
        // nullopt when no Value can carry the field, as with sixty digits or 1e300.
        std::optional<Value> value;
    } cases[] = {
        {"text as it is", kText, "  Bolt  ", Value("  Bolt  ")},
        {"long text as it is", kLongText, " x ", Value(kiv::LongText{" x "})},
        {"whole number", kWhole, "42", Value(number("42"))},
        {"the column's decimals", kTwoDecimals, "3", Value(number("3.00"))},
        {"rounded to the column's decimals", kTwoDecimals, "2.345", Value(number("2.35"))},
        {"a real keeps its text's decimals", kReal, "1.5", Value(number("1.5"))},
        {"a real in exponent notation", kReal, "1e20", Value(number("100000000000000000000"))},
        {"38 digits", kWhole, kThirtyEightDigits, Value(number(kThirtyEightDigits.c_str()))},
        {"beyond Decimal", kWhole, kSixtyDigits, std::nullopt},
        {"a DOUBLE of 1e300", kReal, "1e300", std::nullopt},
        {"a date", kDate, "2024-01-05", Value(kiv::Date{2024, 1, 5})},
        {"the empty date", kDate, "0000-00-00", Value(kiv::Date{})},
        {"a date-time as its text", kDateTime, "-838:59:59", Value(kiv::DateTime{"-838:59:59"})},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<Value> value = kiv::fieldValue(test.shape, test.bytes);
        ASSERT_EQ(value.has_value(), test.value.has_value());
        // Both are known to be empty at this point, so there is nothing left to compare.
        if (!value)
            continue;
        EXPECT_EQ(*value, *test.value);
        if (value->isNumber()) {
            // Decimals compare equal across scales, 3 and 3.00 included, so a lost scale would
            // slip through the comparison above.
            EXPECT_EQ(value->number().decimals(), test.value->number().decimals());
        }
    }
}

// Every column shape of the stock list's refresh tests, and the cases that
// a value cannot show.
TEST(FieldText, EachFieldShowsItsValuesText)
{
    const struct {
        const char* name;
        FieldShape shape;
        std::string bytes;
        bool isNull;
        std::string text;
        // False where the text has to be written from the value, as "0.00" for "-0.00", and where
        // it is empty. A real without declared decimals is false even if its text comes out
        // unchanged, like "-0.25"; 1e300, which has no Value, is shown from the bytes themselves.
        bool viewsBytes; // the text is a part of the field's own bytes
    } cases[] = {
        {"text trimmed", kText, "  Bolt  ", false, "Bolt", true},
        {"trailing tab kept", kText, "B2\t", false, "B2\t", true},
        {"long text trimmed", kLongText, "  long text  ", false, "long text", true},
        {"whole number", kWhole, "42", false, "42", true},
        {"negative whole number", kWhole, "-7", false, "-7", true},
        {"zero-filled by the server", kWhole, "0042", false, "42", false},
        {"DECIMAL(10,2)", kTwoDecimals, "12.34", false, "12.34", true},
        {"negative DECIMAL", kTwoDecimals, "-0.50", false, "-0.50", true},
        {"negative zero", kTwoDecimals, "-0.00", false, "0.00", false},
        {"DOUBLE(10,3)", kThreeDecimals, "2.500", false, "2.500", true},
        {"FLOAT", kReal, "-0.25", false, "-0.25", false},
        {"FLOAT whole", kReal, "100", false, "100", false},
        {"DOUBLE in exponent notation", kReal, "1e20", false, "100000000000000000000", false},
        {"DECIMAL(38,0)", kWhole, kThirtyEightDigits, false, kThirtyEightDigits, true},
        {"a number beyond 38 digits", kWhole, kSixtyDigits, false, kSixtyDigits, true},
        {"a DOUBLE of 1e300", kReal, "1e300", false, "1e300", true},
        {"a DOUBLE of -1.5e-300", kReal, "-1.5e-300", false, "-1.5e-300", true},
        {"a date", kDate, "2024-01-05", false, "2024-01-05", false},
        {"DATE 0000-00-00", kDate, "0000-00-00", false, "", false},
        {"a date-time", kDateTime, "2024-03-05 10:20:30", false, "2024-03-05 10:20:30", true},
        {"NULL text", kText, "", true, "", false},
        {"NULL number", kTwoDecimals, "", true, "", false},
        {"NULL date", kDate, "", true, "", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Starts out filled, so that old contents leaking into the result would show.
        std::string spare = "left over";
        // The view may point into test.bytes, so those bytes must stay alive and unchanged for as
        // long as it is read.
        const std::string_view text = kiv::shownFieldText(test.shape, test.bytes, test.isNull, spare);
        EXPECT_EQ(text, test.text);
        const std::string_view bytes = test.bytes;
        // An empty text counts as outside the bytes wherever its pointer lies. An end equal to the
        // end of the bytes is allowed, since an untrimmed field reaches that far.
        const bool inBytes =
            !text.empty() && text.data() >= bytes.data() && text.data() + text.size() <= bytes.data() + bytes.size();
        EXPECT_EQ(inBytes, test.viewsBytes);
    }
}

// The texts that are shown as they came and those written from a value
// agree: whenever a field has a value whose text can be shown, the cell is
// that text, and the number shown is that value.
TEST(FieldText, TheTextIsTheValuesTextWhereverTheValueShows)
{
    // Spellings a server might send and some it would hardly send, such as "+3" or "5.", each
    // tried with each shape below. "12.345" reads "12" as a whole number, "12.35" with two
    // decimals, "12.345" with three or as a real, and "12.345000" with six. The longest number
    // needs 26 digits at six decimals, so every pair has a value.
    const char* numbers[] = {
        "0",      "7",       "-7",     "0042", "12",        "12.5",   "12.50", "12.345", "-0.50",
        "-0.00",  "0.05",    ".5",     "5.",   "+3",        "1e6",    "1E-3",  "2.5e2",  "18446744073709551615",
        "-12345", "99999.9", "0.0000", "1e-2", "123456.78", "1.5e-3",
    };
    const FieldShape shapes[] = {kWhole, kTwoDecimals, kThreeDecimals, kReal, {Kind::Number, 6}};
    for (const FieldShape& shape : shapes) {
        for (const char* bytes : numbers) {
            SCOPED_TRACE(std::string(bytes) + " with decimals " + std::to_string(shape.decimals));
            const std::optional<Value> value = kiv::fieldValue(shape, bytes);
            ASSERT_TRUE(value.has_value());
            std::string spare;
            // Two routes to one cell: straight from the bytes, or through fieldValue() and
            // valueText(). If they parted, the grid would show something other than the value the
            // program works with.
            EXPECT_EQ(kiv::shownFieldText(shape, bytes, false, spare), kiv::valueText(*value));
            const std::optional<Decimal> shown = kiv::shownNumber(shape, bytes);
            ASSERT_TRUE(shown.has_value());
            // Compares the texts and not the numbers, so a difference in decimals fails too.
            EXPECT_EQ(shown->toText(), value->number().toText());
        }
    }
    for (const char* bytes : {"Bolt", "  x  ", "\tA1\t", ""}) {
        SCOPED_TRACE(bytes);
        std::string spare;
        EXPECT_EQ(kiv::shownFieldText(kText, bytes, false, spare), kiv::valueText(*kiv::fieldValue(kText, bytes)));
    }
    // The zero date becomes an empty text on both routes.
    for (const char* bytes : {"2024-01-05", "0000-00-00", "1999-12-31"}) {
        SCOPED_TRACE(bytes);
        std::string spare;
        EXPECT_EQ(kiv::shownFieldText(kDate, bytes, false, spare), kiv::valueText(*kiv::fieldValue(kDate, bytes)));
    }
}

TEST(FieldText, NumbersPastThirtyEightDecimalsShowAsTheServerWroteThem)
{
    // Their value holds them, but its plain text would run to 300 zeros.
    ASSERT_TRUE(kiv::fieldValue(kReal, "1.5e-300").has_value());
    // The digits are just 15, which a Decimal holds easily, but the scale is 301 decimals. So the
    // value exists and yet is not offered for showing.
    EXPECT_EQ(kiv::shownNumber(kReal, "1.5e-300"), std::nullopt);
    // This one fails earlier: 1e300 would need 301 digits, so it has no value to begin with.
    EXPECT_EQ(kiv::shownNumber(kReal, "1e300"), std::nullopt);
    // The last that shows: 38 decimals; one more does not.
    ASSERT_TRUE(kiv::shownNumber(kReal, "1.5e-37").has_value());
    // One decimal in "1.5" and 37 from the exponent make 38, the limit. The next line has 39 and
    // is refused.
    EXPECT_EQ(kiv::shownNumber(kReal, "1.5e-37")->decimals(), 38);
    EXPECT_EQ(kiv::shownNumber(kReal, "1.5e-38"), std::nullopt);
    std::string spare;
    // Without a number to show, the cell falls back to the field's own bytes, the same way the
    // stock list comes to show "-1.5e-300".
    EXPECT_EQ(kiv::shownFieldText(kReal, "1.5e-38", false, spare), "1.5e-38");
}

} // namespace
