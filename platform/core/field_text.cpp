/*
 * Turns the received bytes of a column into a Value, and values or bytes into the text shown for
 * them. fieldValue reads the bytes by the column's kind and valueText writes a value out;
 * shownFieldText goes from bytes to text without building a Value. Numbers that have to be read
 * pass through numberOf on either way, so they get the same decimals.
 */
#include "core/field_text.h"

#include "core/date_text.h"
#include "core/text.h"

namespace kiv {

namespace {

// The Value's number carries 38 digits; past that many decimals its plain
// text would show digits the coefficient no longer holds.
constexpr int kMaxShownDecimals = 38;

std::optional<Decimal> numberOf(FieldShape shape, std::string_view bytes)
{
    const std::optional<Decimal> number = Decimal::parse(bytes);
    if (!number)
        return std::nullopt;
    // Negative decimals in the shape fix no count, and the number keeps the one its text had. With
    // 2 decimals, "0.5" becomes 0.50.
    if (shape.decimals >= 0 && number->decimals() != shape.decimals)
        return number->withDecimals(shape.decimals);
    return number;
}

} // namespace

std::optional<Value> fieldValue(FieldShape shape, std::string_view bytes)
{
    switch (shape.kind) {
    case Kind::Text: return Value(std::string(bytes));
    case Kind::LongText: return Value(LongText{std::string(bytes)});
    case Kind::Number: {
        const std::optional<Decimal> number = numberOf(shape, bytes);
        // Returning nothing, not an absent Value, tells the caller that the bytes do not read as a
        // number.
        if (!number)
            return std::nullopt;
        return Value(*number);
    }
    case Kind::Date: return Value(dateOfText(bytes));
    case Kind::DateTime: return Value(DateTime{std::string(bytes)});
    case Kind::Logical:
    case Kind::List:
    case Kind::Map:
    case Kind::Absent: return Value(); // no column holds these
    }
    return Value();
}

std::string valueText(const Value& value)
{
    switch (value.kind()) {
    case Kind::Text: return trimmed(value.text());
    case Kind::LongText: return trimmed(value.longText().text);
    case Kind::Number: return value.number().toText();
    case Kind::Date: return value.date().isEmpty() ? std::string() : isoDate(value.date());
    case Kind::DateTime: return trimmed(value.dateTime().text);
    case Kind::Logical: return value.logical() ? "T" : "F";
    case Kind::List:
    case Kind::Map:
    case Kind::Absent: return {};
    }
    return {};
}

std::optional<Decimal> shownNumber(FieldShape shape, std::string_view bytes)
{
    std::optional<Decimal> number = numberOf(shape, bytes);
    // "1e-40" in a column without fixed decimals has 40 of them and gives nothing, so
    // shownFieldText falls back to the bytes themselves.
    if (number && number->decimals() > kMaxShownDecimals)
        return std::nullopt;
    return number;
}

std::string_view shownFieldText(FieldShape shape, std::string_view bytes, bool isNull, std::string& spare)
{
    if (isNull)
        return {};
    switch (shape.kind) {
    case Kind::Text:
    case Kind::LongText:
    case Kind::DateTime: return trimmedView(bytes);
    case Kind::Number: {
        // Counts, prices and codes come as their value's text already: shown
        // as they are, without being read as a number first.
        if (Decimal::isPlainText(bytes, shape.decimals))
            return bytes;
        const std::optional<Decimal> number = shownNumber(shape, bytes);
        if (!number)
            return trimmedView(bytes);
        // The returned view points into `spare` and ends with the next change to it; the plain and
        // trimmed cases leave `spare` untouched.
        spare = number->toText();
        return spare;
    }
    case Kind::Date: {
        const Date date = dateOfText(bytes);
        if (date.isEmpty())
            return {};
        spare = isoDate(date);
        return spare;
    }
    case Kind::Logical:
    case Kind::List:
    case Kind::Map:
    case Kind::Absent: return {}; // no column holds these
    }
    return {};
}

} // namespace kiv
