#pragma once

// The one rule from a stored field to the value it holds and to that value's
// text. A field is the bytes the server sent for it, or SQL NULL; its column
// says how to read them. The driver's work area reads fields into values
// with it (WorkArea::field), and a grid that took a work area's rows over
// writes its cells' texts with it, straight from the stored bytes: both ways
// give the same text for every field.

#include "kivsql/decimal.h"
#include "kivsql/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// What reading the fields of a column needs to know of it.
struct FieldShape {
    // Text, LongText, Number, Date or DateTime.
    Kind kind = Kind::Text;
    // The decimals every number of the column carries (0 for whole-number
    // columns, the declared scale of a DECIMAL); -1 when each number keeps
    // those of its text (FLOAT and DOUBLE without a declared scale), and for
    // columns of other kinds.
    int decimals = -1;
};

// The value of a field that is not NULL: a text or long text as it is; a
// number read from its text and given the column's decimals; a date read
// from YYYY-MM-DD ("0000-00-00" is the empty date); a date-time as its text.
// Nothing for a number that Decimal cannot hold (a DOUBLE of 1e300, a
// DECIMAL of 60 digits): any value given instead would be a wrong one.
std::optional<Value> fieldValue(FieldShape shape, std::string_view bytes);

// The text of a value as the program shows it: a text, long text or
// date-time trimmed (kiv::trimmed), a number in plain notation with its
// decimals, a date as YYYY-MM-DD and the empty date as "", a logical value
// as "T" or "F", and "" for an absent value, a list or a map.
std::string valueText(const Value& value);

// valueText() of the field's value, written from its bytes: "" for NULL. A
// number that fieldValue() cannot give, or whose plain text would run to
// more than 38 decimals (a DOUBLE of 1.5e-300), is shown as the server wrote
// it, trimmed, since no digits of a value can show it. The result views
// `bytes` where the text is a part of them (texts, and numbers the server
// already sent as they are shown), and `spare` otherwise, after the text
// was written there.
std::string_view shownFieldText(FieldShape shape, std::string_view bytes, bool isNull, std::string& spare);

// The number a field of a number column shows, as shownFieldText() writes it:
// its value with the column's decimals; nothing where the field shows the
// server's own text instead (see shownFieldText()).
std::optional<Decimal> shownNumber(FieldShape shape, std::string_view bytes);

} // namespace kiv
