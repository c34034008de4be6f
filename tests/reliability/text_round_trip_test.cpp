// Texts through SQL::Insert to the real server and back: a few hundred random
// texts built from the characters that matter to a quoted SQL text, in the
// server's default mode and in NO_BACKSLASH_ESCAPES. The same statements
// check the lexer that the fuzz target judges built statements with: what it
// reads from the traced statement is what the server stored.

#include "kivsql/sql.h"
#include "sql_lexer.h"

#include "core/text.h"
#include "kivsql/gui_kit.h"
#include "support/main_window.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <mysqld_error.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using kivtest::SqlToken;
using Kind = SqlToken::Kind;

std::string traceFile()
{
    std::ifstream in("trace.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Characters that end, escape or comment out a quoted text, whitespace that
// trimming treats apart, control characters, and letters of one to four
// bytes; weighted towards the dangerous ones.
std::string randomText(std::mt19937& random)
{
    static const std::vector<std::string> pieces = {
        "'", "'", "\"", "\\", "\\", "\\", ";",  "#",    "--",   "/*",           "*/",   "@",
        "%", "_", " ",  " ",  "\t", "\n", "\r", "\x01", "\x1A", "\x1B",         "\x7F", std::string(1, '\0'),
        "a", "Z", "0",  "n",  "x",  "é",  "ß",  "東",   "🔩",    "\xE2\x80\x8D",
    };
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (std::size_t n = length(random); n > 0; --n)
        text += pieces[pick(random)];
    return text;
}

class TextRoundTripTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kivtest::defineMainWindowOnce(); }

    void SetUp() override
    {
        std::filesystem::remove("trace.log");
        ASSERT_EQ(db.exec("DROP TABLE IF EXISTS round_trip_texts"), 0u);
        ASSERT_EQ(db.exec("CREATE TABLE round_trip_texts (id INT AUTO_INCREMENT PRIMARY KEY, note TEXT) "
                          "CHARACTER SET utf8mb4"),
                  0u);
        sql.New();
        sql.lShowMsgs = false;
        sql.lTrace = true;
        // As the application writes typed texts: the no-quote marker off.
        sql.cNoQuoteChar = "@@";
        ASSERT_TRUE(sql.Connect(kivtest::TestServer::server(), kivtest::TestServer::user(),
                                kivtest::TestServer::password(), kivtest::TestServer::database()));
    }

    void TearDown() override { sql.Destroy(); }

    void sendRandomTexts(bool backslashesAreLiteral, unsigned seed)
    {
        std::mt19937 random(seed);
        for (int i = 0; i < 300; ++i) {
            const std::string text = randomText(random);
            const std::string expected = kiv::trimmed(text);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", text " + std::to_string(i));
            ASSERT_EQ(db.exec("DELETE FROM round_trip_texts"), 0u);
            kiv::ColumnMap columns;
            columns.set("note", kiv::Value(text));
            ASSERT_TRUE(sql.Insert("round_trip_texts", columns)) << sql.cErrorDesc();
            const auto stored = db.query("SELECT note FROM round_trip_texts");
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0][0], expected);

            const std::string statement = traceFile();
            const auto tokens = kivtest::lexSql(statement, backslashesAreLiteral);
            ASSERT_TRUE(tokens) << statement;
            const std::vector<SqlToken> read{
                {Kind::Word, "INSERT"}, {Kind::Word, "INTO"}, {Kind::Word, "round_trip_texts"},
                {Kind::Word, "SET"},    {Kind::Word, "note"}, {Kind::Symbol, "="},
                {Kind::Text, expected}};
            EXPECT_EQ(*tokens, read) << statement;
        }
    }

    kivtest::AdminConnection db;
    kiv::SQL sql;
};

TEST_F(TextRoundTripTest, RandomTextsComeBackTrimmedInTheDefaultMode) { sendRandomTexts(false, 20240305); }

TEST_F(TextRoundTripTest, RandomTextsComeBackTrimmedWithNoBackslashEscapes)
{
    ASSERT_TRUE(sql.Exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    sendRandomTexts(true, 19700101);
}

// The lexer reads quoted texts as the server does, escapes the builder never
// writes included, so that the fuzz target's verdicts can be trusted.
TEST_F(TextRoundTripTest, LexerReadsQuotedTextsAsTheServerDoes)
{
    const char* const literals[] = {
        "'plain'", "'it''s'",   "'a\\nb\\tc\\rd'", "'\\0x'",     "'\\Z\\b'",   "'\\%\\_'", "'\\x\\q\\\\'",
        "'\\''",   "'\\\"'",    "\"dq\"\"x\"",     "\"a\\\"b\"", "'é''東\\🔩'", "'--x'",    "'# /* */ ;'",
        "''",      "'\\\\\\''",
    };
    for (const bool literal : {false, true}) {
        SCOPED_TRACE(literal ? "NO_BACKSLASH_ESCAPES" : "default mode");
        ASSERT_EQ(db.exec(literal ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                  : "SET SESSION sql_mode = DEFAULT"),
                  0u);
        for (const char* text : literals) {
            SCOPED_TRACE(text);
            const std::string query = std::string("SELECT CAST(") + text + " AS BINARY)";
            const auto tokens = kivtest::lexSql(query, literal);
            if (!tokens) {
                // Not closed for the lexer: not closed for the server either.
                EXPECT_EQ(db.exec(query), ER_PARSE_ERROR);
                continue;
            }
            ASSERT_EQ(tokens->size(), 7u);
            EXPECT_EQ((*tokens)[3].kind, Kind::Text);
            EXPECT_EQ(db.scalar(query), (*tokens)[3].text);
        }
        // What ends a statement early, outside the quotes.
        const auto tail = kivtest::lexSql("SELECT 1; -- x\n# y\n/* z */ 2--3", literal);
        ASSERT_TRUE(tail);
        EXPECT_EQ(*tail, (std::vector<SqlToken>{{Kind::Word, "SELECT"},
                                                {Kind::Word, "1"},
                                                {Kind::Semicolon, ";"},
                                                {Kind::Comment, "-- x"},
                                                {Kind::Comment, "# y"},
                                                {Kind::Comment, "/* z */"},
                                                {Kind::Word, "2"},
                                                {Kind::Symbol, "-"},
                                                {Kind::Symbol, "-"},
                                                {Kind::Word, "3"}}));
        EXPECT_FALSE(kivtest::lexSql("SELECT 'open", literal));
        EXPECT_EQ(kivtest::lexSql("SELECT 'a\\'", literal).has_value(), literal)
            << "a backslash before the closing quote takes it away, unless backslashes are literal";
    }
}

} // namespace
