#pragma once

// Pure statement building for the SQL class: how a column value is written
// into an INSERT or UPDATE statement. Text in, text out; no server, no window.

#include "core/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv::statement {

// A value as it goes into a statement, and whether it goes between quotes.
struct WrittenValue {
    std::string text;
    bool quoted = true;
    friend bool operator==(const WrittenValue&, const WrittenValue&) = default;
};

// True when the first character of `text` (a whole UTF-8 sequence) begins
// with `marker`: a one-character marker equals that character, an empty text
// never matches it, a marker of two or more characters never matches, and an
// empty marker matches every text, "" included.
bool markerMatches(std::string_view text, std::string_view marker);

// The written form of a value: a date as 'YYYY-MM-DD' (the empty date all
// zeros); a text trimmed, then, when it begins with `noQuoteMarker`, taken
// unquoted without its first character, then with "'" and then "\" doubled;
// a number in plain notation with its own decimals; a logical as 1 or 0.
// Nothing for every other kind (absent, long text, date-time, list, map).
std::optional<WrittenValue> writtenForm(const Value& value, std::string_view noQuoteMarker);

// One column assignment: "col = 'text'," when quoted, "col = text ," when not.
// The column name is written unchanged.
std::string assignmentPiece(std::string_view column, const WrittenValue& value);

} // namespace kiv::statement
