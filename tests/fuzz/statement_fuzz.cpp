// libFuzzer target for the statement builder: whatever two texts a user
// types, the INSERT and the UPDATE built from them are exactly one
// statement, with one quoted text per column that the server reads back as
// the typed text, trimmed; in the server's default mode and in
// NO_BACKSLASH_ESCAPES alike.
//
// Input: the first byte chooses where the rest is split into the two texts.

#include "sql_lexer.h"
#include "sqlclass/statement.h"

#include "core/text.h"
#include "kivsql/value.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kiv::statement::Backslashes;
using kivtest::SqlToken;
using Kind = SqlToken::Kind;

// What the program does with a typed text: its marker switched off.
constexpr std::string_view kNoMarker = "@@";

[[noreturn]] void fail(const char* what, const std::string& statement)
{
    std::fprintf(stderr, "%s\nstatement: [%s]\n", what, statement.c_str());
    std::abort();
}

std::string piece(std::string_view column, const std::string& text, Backslashes backslashes)
{
    const auto written = kiv::statement::writtenForm(kiv::Value(text), kNoMarker, backslashes);
    if (!written || !written->quoted)
        fail("a typed text was not written as a quoted text", text);
    // With the class's own marker a text that does not begin with it is
    // written the same way.
    if (!kiv::statement::markerMatches(kiv::trimmed(text), "@")
        && kiv::statement::writtenForm(kiv::Value(text), "@", backslashes) != written)
        fail("the marker changed a text that does not begin with it", text);
    return kiv::statement::assignmentPiece(column, *written);
}

void check(const std::string& statement, const std::vector<SqlToken>& expected, Backslashes backslashes)
{
    const auto tokens = kivtest::lexSql(statement, backslashes == Backslashes::Literal);
    if (!tokens)
        fail("a quoted text is not closed", statement);
    if (*tokens != expected) {
        for (const SqlToken& token : *tokens)
            std::fprintf(stderr, "token %d [%s]\n", static_cast<int>(token.kind), token.text.c_str());
        fail("the statement does not read as built", statement);
    }
}

void checkBoth(const std::string& first, const std::string& second, Backslashes backslashes)
{
    const std::string head = piece("description", first, backslashes) + piece("location", second, backslashes);
    const std::vector<SqlToken> assignments{
        {Kind::Word, "description"}, {Kind::Symbol, "="}, {Kind::Text, kiv::trimmed(first)},  {Kind::Symbol, ","},
        {Kind::Word, "location"},    {Kind::Symbol, "="}, {Kind::Text, kiv::trimmed(second)},
    };

    std::string insert = "INSERT INTO kivtest SET " + head;
    kiv::statement::finishStatement(insert, "");
    std::vector<SqlToken> expected{
        {Kind::Word, "INSERT"}, {Kind::Word, "INTO"}, {Kind::Word, "kivtest"}, {Kind::Word, "SET"}};
    expected.insert(expected.end(), assignments.begin(), assignments.end());
    check(insert, expected, backslashes);

    // The condition follows the closing quote with no blank between them.
    std::string update = "UPDATE kivtest SET " + head;
    kiv::statement::finishStatement(update, "code = \"0042\"");
    expected = {{Kind::Word, "UPDATE"}, {Kind::Word, "kivtest"}, {Kind::Word, "SET"}};
    expected.insert(expected.end(), assignments.begin(), assignments.end());
    expected.insert(expected.end(),
                    {{Kind::Word, "WHERE"}, {Kind::Word, "code"}, {Kind::Symbol, "="}, {Kind::Text, "0042"}});
    check(update, expected, backslashes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = data[0] % (text.size() + 1);
    const std::string first(text.substr(0, split));
    const std::string second(text.substr(split));
    checkBoth(first, second, Backslashes::Escape);
    checkBoth(first, second, Backslashes::Literal);
    return 0;
}
