#pragma once

// Pure statement building for the SQL class: how a column value is written
// into an INSERT or UPDATE statement. Text in, text out; no server, no window.

#include "kivsql/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv::statement {

// How the server of the connection reads a backslash inside a quoted text:
// as the start of an escape (the server's default), or as itself (sql_mode
// NO_BACKSLASH_ESCAPES). Doubling it on a server of the second kind would
// store two backslashes where the caller gave one.
enum class Backslashes { Escape, Literal };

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
// With Backslashes::Literal a "\" is written once. Nothing for every other
// kind (absent, long text, date-time, list, map).
std::optional<WrittenValue> writtenForm(const Value& value, std::string_view noQuoteMarker,
                                        Backslashes backslashes = Backslashes::Escape);

// The inside of a quoted SQL text between `quote` characters: every `quote`
// doubled, and every "\" doubled too unless the session reads it as itself.
// Whatever the text holds, the server reads it back as exactly that text.
std::string escapedText(std::string_view text, char quote, Backslashes backslashes);

// One column assignment: "col = 'text'," when quoted, "col = text ," when not.
// The column name is written unchanged.
std::string assignmentPiece(std::string_view column, const WrittenValue& value);

// The beginnings of the built statements, to which the column pieces are
// appended: "INSERT INTO <table> SET ", "UPDATE <table> SET ", and the whole
// "DELETE FROM <table> WHERE <condition>". Table and condition go unchanged.
std::string insertHead(std::string_view table);
std::string updateHead(std::string_view table);
std::string deleteStatement(std::string_view table, std::string_view where);

// What Exec makes of a built statement before it sends it: the buffer's last
// comma removed, then "WHERE " and the condition appended unless the
// condition is blank.
void finishStatement(std::string& buffer, std::string_view where);

} // namespace kiv::statement
