#pragma once

// How the server splits a statement text into tokens, as far as the tests of
// the statement builder need it: where each quoted text begins and ends and
// what it holds once the server has read it, and whether anything outside
// the quotes (a comment, a semicolon) would end the statement early or hide
// part of it. Written from the server's documented rules for string
// literals, in its default mode and in NO_BACKSLASH_ESCAPES, so that it
// can judge built statements without a server (the fuzz target) and be
// checked against a real one (text_round_trip_test).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivtest {

struct SqlToken {
    enum class Kind {
        Word,      // keyword, name or number: letters, digits, "_", "$", bytes from 0x80
        Text,      // '...' or "...": `text` holds what the server reads from it
        Name,      // `...`: `text` holds the name
        Symbol,    // any other single character ("=", ",", "(", ...)
        Semicolon, // ends a statement
        Comment,   // "-- ", "#" to the end of the line, or /* ... */
    };
    Kind kind;
    std::string text;

    friend bool operator==(const SqlToken&, const SqlToken&) = default;
};

// The tokens of `sql`; blanks and line ends between them are dropped.
// Nothing when a quoted text, a quoted name or a /* comment is not closed.
std::optional<std::vector<SqlToken>> lexSql(std::string_view sql, bool backslashesAreLiteral);

} // namespace kivtest
