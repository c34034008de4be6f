// The written form of a column value and the assignment piece, without a
// server; the statements as a whole are checked in sql_test.cpp.

#include "sqlclass/statement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using kiv::Date;
using kiv::Decimal;
using kiv::Value;
using kiv::statement::WrittenValue;

// The parsed value is dereferenced unchecked, so the text must be a valid decimal. Its decimals
// stay as written: "-0.50" is expected back as -0.50.
Value decimal(const char* text) { return Value(*Decimal::parse(text)); }

WrittenValue quoted(std::string text) { return {std::move(text), true}; }
WrittenValue raw(std::string text) { return {std::move(text), false}; }

// One input of writtenForm with its result. An empty expected means that the value has no written
// form at all, which differs from a form whose text is empty.
struct FormCase {
    const char* name;
    Value value;
    std::string marker;
    std::optional<WrittenValue> expected;
};

// Found by GoogleTest through the argument's namespace. A failure then shows the case's name
// instead of the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest makes the name part of the test's name, so a case name must be unique within its
// suite and hold only letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; }

class WrittenFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(WrittenFormTest, WritesValue)
{
    const FormCase& c = GetParam();
    const auto written = kiv::statement::writtenForm(c.value, c.marker);
    // Must be an ASSERT: it ends the test when only one side has a value, so expected can be
    // dereferenced below whenever written holds something.
    ASSERT_EQ(written.has_value(), c.expected.has_value());
    if (written) {
        EXPECT_EQ(written->text, c.expected->text);
        EXPECT_EQ(written->quoted, c.expected->quoted);
    }
}

// Trimming is uneven: whitespace of several kinds goes at the front, but only blanks at the end,
// so "A1\t" keeps its tab. The marker is looked for after trimming, and only one character is
// compared. Thus "@@" never matches, while an empty marker matches any text and removes its first
// character, both bytes of it for "\xC3\xA9x". Text after a marker is unquoted but still escaped:
// "@it's\" becomes it''s\\.
INSTANTIATE_TEST_SUITE_P(
    StatementTexts, WrittenFormTest,
    ::testing::Values(FormCase{"plain", "Bolt", "@", quoted("Bolt")}, FormCase{"empty", "", "@", quoted("")},
                      FormCase{"blanksOnly", "   ", "@", quoted("")},
                      FormCase{"leadingWhitespaceTrimmed", " \t\r\nA1  ", "@", quoted("A1")},
                      FormCase{"trailingTabKept", "A1\t", "@", quoted("A1\t")},
                      FormCase{"quoteDoubled", "O'Brien", "@", quoted("O''Brien")},
                      FormCase{"backslashDoubled", "C:\\x", "@", quoted("C:\\\\x")},
                      FormCase{"quoteThenBackslash", "\\'", "@", quoted("\\\\''")},
                      FormCase{"markerRawExpressionKeepsItsBlank", "@ price * 1.10", "@", raw(" price * 1.10")},
                      FormCase{"markerAfterTrimming", " @x", "@", raw("x")}, FormCase{"markerAlone", "@", "@", raw("")},
                      FormCase{"markerValueEscaped", "@it's\\", "@", raw("it''s\\\\")},
                      FormCase{"markerNotFirst", "x@y", "@", quoted("x@y")},
                      FormCase{"otherMarker", "#now()", "#", raw("now()")},
                      FormCase{"twoCharMarkerNeverMatches", "@@x", "@@", quoted("@@x")},
                      FormCase{"emptyMarkerTakesFirstChar", "abc", "", raw("bc")},
                      FormCase{"emptyMarkerEmptyText", "", "", raw("")},
                      FormCase{"multibyteMarker", "\xC3\xA9x", "\xC3\xA9", raw("x")},
                      FormCase{"emptyMarkerRemovesWholeCharacter", "\xC3\xA9x", "", raw("x")},
                      FormCase{"accentsKept", "Conexi\xC3\xB3n", "@", quoted("Conexi\xC3\xB3n")}),
    caseName);

// Values other than text ignore the marker. Numbers are written unquoted with the decimals they
// carry, so 1.5 set to two decimals gives 1.50, and 18446744073709551615, the top of the unsigned
// 64-bit range, must come through digit for digit. An empty date still has a form, all zeros,
// whereas the last five kinds have none.
INSTANTIATE_TEST_SUITE_P(
    StatementOtherKinds, WrittenFormTest,
    ::testing::Values(FormCase{"whole", Value::number(43), "@", raw("43")},
                      FormCase{"negative", Value::number(-5), "@", raw("-5")},
                      FormCase{"twoDecimals", Value(Decimal::parse("1.5")->withDecimals(2)), "@", raw("1.50")},
                      FormCase{"negativeFraction", decimal("-0.50"), "@", raw("-0.50")},
                      FormCase{"largestUnsignedBigint", Value(Decimal::fromUnsigned(18446744073709551615u)), "@",
                               raw("18446744073709551615")},
                      FormCase{"beyondDoublePrecision", decimal("12345678901234.99"), "@", raw("12345678901234.99")},
                      FormCase{"true", true, "@", raw("1")}, FormCase{"false", false, "@", raw("0")},
                      FormCase{"date", Date{2024, 3, 5}, "@", quoted("2024-03-05")},
                      FormCase{"emptyDate", Date{}, "@", quoted("0000-00-00")},
                      FormCase{"earlyYearPadded", Date{987, 12, 31}, "@", quoted("0987-12-31")},
                      FormCase{"absent", Value(), "@", std::nullopt},
                      FormCase{"longText", kiv::LongText{"memo"}, "@", std::nullopt},
                      FormCase{"dateTime", kiv::DateTime{"2024-03-05 10:20:30"}, "@", std::nullopt},
                      FormCase{"list", kiv::List{{Value("a")}}, "@", std::nullopt},
                      FormCase{"map", kiv::ColumnMap().set("a", "b"), "@", std::nullopt}),
    caseName);

// On a server in NO_BACKSLASH_ESCAPES a backslash stands for itself: written
// once it is stored once. Quotes are still doubled, trimming and the marker
// are as before.
TEST(WrittenFormLiteralBackslashesTest, WritesBackslashesOnce)
{
    using kiv::statement::Backslashes;
    // The trailing backslash shows why the mode matters. Written once as 'a\' it is complete here,
    // but in the default mode that backslash would escape the closing quote and the literal would
    // run on.
    const FormCase cases[] = {
        {"backslash", "C:\\x", "@", quoted("C:\\x")},
        {"trailingBackslash", " a\\ ", "@", quoted("a\\")},
        {"quoteThenBackslash", "\\'", "@", quoted("\\''")},
        {"backslashBeforeQuote", "x\\'y", "@", quoted("x\\''y")},
        {"markerValue", "@a\\b", "@", raw("a\\b")},
        {"noBackslash", "O'Brien", "@", quoted("O''Brien")},
        {"numberUnchanged", Value::number(-5), "@", raw("-5")},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kiv::statement::writtenForm(c.value, c.marker, Backslashes::Literal), c.expected);
    }
    EXPECT_EQ(kiv::statement::writtenForm(Value("a\\"), "@", Backslashes::Escape), quoted("a\\\\"))
        << "the server's default mode keeps the doubling";
}

// Just one comma is dropped, so "SELECT 1,," keeps its first. WHERE is joined on without a blank
// of its own: after 'x' the closing quote separates the words, and after a number the blank that
// stood before the comma does, as in "a = 1 WHERE id = 7". A condition of whitespace alone adds
// nothing.
TEST(FinishStatementTest, DropsTheLastCommaAndAppendsANonBlankCondition)
{
    struct Case {
        std::string buffer;
        std::string where;
        std::string sent;
    };
    const Case cases[] = {
        {"INSERT INTO t SET a = 1 ,b = 'x',", "", "INSERT INTO t SET a = 1 ,b = 'x'"},
        {"UPDATE t SET b = 'x',", "id = 7", "UPDATE t SET b = 'x'WHERE id = 7"},
        {"UPDATE t SET a = 1 ,", "id = 7", "UPDATE t SET a = 1 WHERE id = 7"},
        {"UPDATE t SET a = 1 ,", " \t", "UPDATE t SET a = 1 "},
        {"DELETE FROM t WHERE id = 7,", "", "DELETE FROM t WHERE id = 7"},
        {"SELECT 1,,", "", "SELECT 1,"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        std::string buffer = c.buffer;
        // The buffer is changed in place, hence the copy of the constant case above.
        kiv::statement::finishStatement(buffer, c.where);
        EXPECT_EQ(buffer, c.sent);
    }
}

// The blank after an unquoted value is what keeps it apart from a WHERE once finishStatement has
// dropped the comma; without it "code = 43 ," would end up as "code = 43WHERE".
TEST(AssignmentPieceTest, QuotedHasNoBlankBeforeCommaUnquotedHasOne)
{
    EXPECT_EQ(kiv::statement::assignmentPiece("location", quoted("A1")), "location = 'A1',");
    EXPECT_EQ(kiv::statement::assignmentPiece("code", raw("43")), "code = 43 ,");
    // The expression's own leading blank is kept, which gives two blanks after the equals sign.
    EXPECT_EQ(kiv::statement::assignmentPiece("price", raw(" price * 1.10")), "price =  price * 1.10 ,");
    // The column name is copied as given, so backquotes are up to the caller.
    EXPECT_EQ(kiv::statement::assignmentPiece("`odd name`", quoted("")), "`odd name` = '',");
}

} // namespace
