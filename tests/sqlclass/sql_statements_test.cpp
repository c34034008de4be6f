// The statements the SQL class sends, as the trace file and the server show
// them: built from column maps, each kind of value, the session's backslash
// mode.

#include "sql_test_support.h"

namespace {

// The fixture, its helpers and the names they use.
using namespace sqltest;

TEST_F(SqlTest, ExampleStatementsComeOutCharacterForCharacter)
{
    SQL& sql = make();
    // A temporary table of the object's own connection: the statements name
    // kivtest as the examples do, without touching anyone's real kivtest.
    ASSERT_TRUE(sql.Exec("CREATE TEMPORARY TABLE kivtest (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, code INT "
                         "UNSIGNED UNIQUE, description CHAR(128), location CHAR(128), stock BIGINT UNSIGNED, price "
                         "DECIMAL(16,2) UNSIGNED) AUTO_INCREMENT = 7"));
    // Tracing starts after the CREATE, so the trace file first holds the statement of the "add"
    // step.
    sql.lTrace = true;

    // The filling order here is not the order sent: the expected text runs code, price, stock,
    // location, description. The map decides the order, with shorter names first and equal lengths
    // alphabetical in these examples.
    ColumnMap added;
    added.set("code", Value::number(43)).set("description", "Bolt").set("location", "A1");
    added.set("stock", Value::number(5)).set("price", money("1.5"));
    ColumnMap raised;
    // The leading @ marks an expression that goes out unquoted. The blank after it is kept, which
    // gives the two blanks in "price =  price * 1.10".
    raised.set("price", "@ price * 1.10");
    ColumnMap modifiedWithoutCode;
    modifiedWithoutCode.set("description", "Bolt").set("location", "A1").set("stock", Value::number(5));
    modifiedWithoutCode.set("price", money("1.5"));

    struct Step {
        const char* name;
        std::function<bool()> run;
        const char* sent;
        const char* priceAfter; // of item 7; nullptr when it is gone
    };
    // The steps depend on each other and on AUTO_INCREMENT = 7, which gives the added row id 7.
    // The price goes from 1.50 to 1.50 * 1.10 = 1.65, back to 1.50, and then the row is gone. A
    // number is followed by a blank and a quoted text is not, hence "'Bolt'WHERE" in the modify
    // step.
    const Step steps[] = {
        {"add", [&] { return sql.Insert("kivtest", added); },
         "INSERT INTO kivtest SET code = 43 ,price = 1.50 ,stock = 5 ,location = 'A1',description = 'Bolt'", "1.50"},
        {"raise", [&] { return sql.Update("kivtest", "id = 7", raised); },
         "UPDATE kivtest SET price =  price * 1.10 WHERE id = 7", "1.65"},
        {"modify", [&] { return sql.Update("kivtest", "id = 7", modifiedWithoutCode); },
         "UPDATE kivtest SET price = 1.50 ,stock = 5 ,location = 'A1',description = 'Bolt'WHERE id = 7", "1.50"},
        {"delete", [&] { return sql.Delete("kivtest", "id = 7"); }, "DELETE FROM kivtest WHERE id = 7", nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(step.run()) << sql.cErrorDesc();
        EXPECT_FALSE(sql.lError());
        // The trace is read before the Select below, which would replace its content with its own
        // statement.
        EXPECT_EQ(traceFile(), step.sent);

        // The check goes through the same object, because a temporary table is visible only to the
        // connection that made it.
        ASSERT_TRUE(sql.Select("SELECT price FROM kivtest WHERE id = 7", "example")) << sql.cErrorDesc();
        kiv::sqltab::WorkArea* area = kiv::sqltab::currentArea();
        ASSERT_NE(area, nullptr);
        if (step.priceAfter) {
            ASSERT_FALSE(area->eof());
            EXPECT_EQ(area->fieldText(0), step.priceAfter);
        } else {
            EXPECT_TRUE(area->eof());
        }
        // Closing the area frees the alias "example" for the next step; a Select under an alias
        // still in use fails.
        EXPECT_EQ(sql.CloseAreas(), 1);
    }
}

// One Insert checked at both ends: set is the text expected in the trace, stored is what the
// server gives back for each column. The marker is put in cNoQuoteChar before the Insert.
struct RoundTripCase {
    const char* name;
    ColumnMap columns;
    std::string marker;
    std::string set; // the statement after "INSERT INTO sql_items SET "
    std::vector<std::pair<std::string, std::string>> stored;
};

// The text rows fix the order of the conversions. Trimming comes first, so "  @REPEAT(0x41, 3)"
// still counts as marked. Quotes are doubled even in a marked value: @'' is sent as '''', which
// the server reads as a single quote. A tab at the end survives although trailing blanks go. An
// empty marker drops the first character of a text and sends the rest unquoted, so x42 arrives as
// 42.
const RoundTripCase kRoundTrips[] = {
    {"quote", one("note", "O'Brien"), "@", "note = 'O''Brien'", {{"note", "O'Brien"}}},
    {"backslashes", one("note", "C:\\x\\"), "@", "note = 'C:\\\\x\\\\'", {{"note", "C:\\x\\"}}},
    {"trimmed", one("note", " \t\r\nlead and trail  "), "@", "note = 'lead and trail'", {{"note", "lead and trail"}}},
    {"trailingTabKept", one("note", "x\t"), "@", "note = 'x\t'", {{"note", "x\t"}}},
    {"empty", one("note", ""), "@", "note = ''", {{"note", ""}}},
    {"accents",
     one("note", "Conexi\u00f3n \u00c4\u00d6"),
     "@",
     "note = 'Conexi\u00f3n \u00c4\u00d6'",
     {{"note", "Conexi\u00f3n \u00c4\u00d6"}}},
    {"markerExpression", one("note", "@ 40 + 2"), "@", "note =  40 + 2 ", {{"note", "42"}}},
    {"markerAfterTrimming", one("note", "  @REPEAT(0x41, 3)"), "@", "note = REPEAT(0x41, 3) ", {{"note", "AAA"}}},
    {"markerValueQuotesDoubled", one("note", "@''"), "@", "note = '''' ", {{"note", "'"}}},
    {"emptyMarkerDropsFirstCharacter", one("note", "x42"), "", "note = 42 ", {{"note", "42"}}},
    {"twoCharacterMarkerIsOff", one("note", "##x"), "##", "note = '##x'", {{"note", "##x"}}},
    {"otherMarkerLeavesAtQuoted", one("note", "@x"), "#", "note = '@x'", {{"note", "@x"}}},
    {"negative", one("stock", Value::number(-5)), "@", "stock = -5 ", {{"stock", "-5"}}},
    {"twoDecimals", one("price", money("1.5")), "@", "price = 1.50 ", {{"price", "1.50"}}},
    {"largeExact",
     one("price", money("12345678901234.99")),
     "@",
     "price = 12345678901234.99 ",
     {{"price", "12345678901234.99"}}},
    {"date", one("day", kiv::Date{2024, 3, 5}), "@", "day = '2024-03-05'", {{"day", "2024-03-05"}}},
    {"emptyDate", one("day", kiv::Date{}), "@", "day = '0000-00-00'", {{"day", "0000-00-00"}}},
    {"true", one("flag", true), "@", "flag = 1 ", {{"flag", "1"}}},
    {"false", one("flag", false), "@", "flag = 0 ", {{"flag", "0"}}},
    {"mapOrderNotFillingOrder",
     ColumnMap()
         .set("stock", Value::number(5))
         .set("note", "n")
         .set("code", Value::number(43))
         .set("day", kiv::Date{2024, 1, 2}),
     "@",
     "day = '2024-01-02',code = 43 ,note = 'n',stock = 5 ",
     {{"day", "2024-01-02"}, {"code", "43"}, {"note", "n"}, {"stock", "5"}}},
};

TEST_F(SqlTest, InsertWritesEachKindAndTheServerStoresItAsIntended)
{
    SQL& sql = make();
    sql.lTrace = true;
    for (const RoundTripCase& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        // The table is emptied for each case, so the query below finds exactly the row just
        // inserted.
        ASSERT_EQ(db.exec("DELETE FROM sql_items"), 0u);
        sql.cNoQuoteChar = c.marker;
        EXPECT_TRUE(sql.Insert("sql_items", c.columns)) << sql.cErrorDesc();
        EXPECT_EQ(traceFile(), "INSERT INTO sql_items SET " + c.set);
        for (const auto& [column, expected] : c.stored) {
            SCOPED_TRACE(column);
            // Reading through the fixture's own connection shows what the server stored,
            // independent of the object under test.
            const auto rows = db.query("SELECT " + column + " FROM sql_items");
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][0], expected);
        }
    }
}

// In NO_BACKSLASH_ESCAPES the server keeps a backslash as it stands; a
// doubled one would be stored twice. Each object writes for the mode its own
// connection reports, and follows a change of it at once.
TEST_F(SqlTest, InsertWritesBackslashesForTheModeOfItsConnection)
{
    // Two objects with a connection each: only the first one's session mode is changed, so a mode
    // shared between objects would show up in the last step.
    SQL& literal = make();
    SQL& usual = make();
    literal.lTrace = true;
    usual.lTrace = true;
    ASSERT_TRUE(literal.Exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));

    struct Step {
        SQL* sql;
        const char* text;
        const char* sent;
    };
    const Step steps[] = {
        {&literal, " C:\\x\\ ", "INSERT INTO sql_items SET note = 'C:\\x\\'"},
        {&literal, "it\\'s", "INSERT INTO sql_items SET note = 'it\\''s'"},
        {&literal, "\\", "INSERT INTO sql_items SET note = '\\'"},
        {&usual, "C:\\x\\", "INSERT INTO sql_items SET note = 'C:\\\\x\\\\'"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sent);
        ASSERT_EQ(db.exec("DELETE FROM sql_items"), 0u);
        EXPECT_TRUE(step.sql->Insert("sql_items", one("note", step.text))) << step.sql->cErrorDesc();
        EXPECT_EQ(traceFile(), step.sent);
        // Insert trims the text before sending, so the stored value is compared with the trimmed
        // input; the first step's outer blanks are not expected back.
        EXPECT_EQ(db.scalar("SELECT note FROM sql_items"), kiv::trimmed(step.text));
    }

    // The mode is switched back on the same connection, so the very next Insert must double again:
    // a\b is sent as a\\b and stored as a\b.
    ASSERT_TRUE(literal.Exec("SET SESSION sql_mode = DEFAULT"));
    ASSERT_EQ(db.exec("DELETE FROM sql_items"), 0u);
    EXPECT_TRUE(literal.Insert("sql_items", one("note", "a\\b")));
    EXPECT_EQ(traceFile(), "INSERT INTO sql_items SET note = 'a\\\\b'");
    EXPECT_EQ(db.scalar("SELECT note FROM sql_items"), "a\\b");
}

// A statement's exact text, the server's verdict on it, and a query whose single answer shows what
// the table holds afterwards.
struct ShapeCase {
    const char* name;
    std::function<bool(SQL&)> run;
    const char* sent;
    unsigned serverError; // 0: accepted
    const char* check;    // a query on the table after the statement, and its answer
    const char* answer;
};

// A blank condition means different things here: Update leaves out WHERE and changes all three
// rows, while Delete keeps a bare WHERE, which the server rejects, so no row is lost. The last
// comma is removed from built statements, as in "code = 1,", but a statement handed to Exec goes
// out as it is.
const ShapeCase kShapes[] = {
    {"updateNumberLastKeepsItsBlank",
     [](SQL& s) { return s.Update("sql_items", "code = 2", one("stock", Value::number(7))); },
     "UPDATE sql_items SET stock = 7 WHERE code = 2", 0, "SELECT GROUP_CONCAT(stock ORDER BY code) FROM sql_items",
     "10,7,30"},
    {"updateBlankConditionHasNoWhere",
     [](SQL& s) { return s.Update("sql_items", " \t\r\n", one("stock", Value::number(9))); },
     "UPDATE sql_items SET stock = 9 ", 0, "SELECT GROUP_CONCAT(stock ORDER BY code) FROM sql_items", "9,9,9"},
    {"deleteConditionLosesItsLastComma", [](SQL& s) { return s.Delete("sql_items", "code = 1,"); },
     "DELETE FROM sql_items WHERE code = 1", 0, "SELECT GROUP_CONCAT(code ORDER BY code) FROM sql_items", "2,3"},
    {"deleteEmptyCondition", [](SQL& s) { return s.Delete("sql_items", ""); }, "DELETE FROM sql_items WHERE ",
     ER_PARSE_ERROR, "SELECT COUNT(*) FROM sql_items", "3"},
    {"insertEmptyMap", [](SQL& s) { return s.Insert("sql_items", ColumnMap()); }, "INSERT INTO sql_items SET ",
     ER_PARSE_ERROR, "SELECT COUNT(*) FROM sql_items", "3"},
    {"updateEmptyMap", [](SQL& s) { return s.Update("sql_items", "code = 1", ColumnMap()); },
     "UPDATE sql_items SET WHERE code = 1", ER_PARSE_ERROR, "SELECT GROUP_CONCAT(stock ORDER BY code) FROM sql_items",
     "10,20,30"},
    {"markerAlone", [](SQL& s) { return s.Update("sql_items", "code = 1", one("note", "@")); },
     "UPDATE sql_items SET note =  WHERE code = 1", ER_PARSE_ERROR,
     "SELECT GROUP_CONCAT(note ORDER BY code) FROM sql_items", "a,b,c"},
    {"execEmptyBuffer", [](SQL& s) { return s.Exec(); }, "", ER_EMPTY_QUERY, "SELECT COUNT(*) FROM sql_items", "3"},
    {"execStatementKeepsItsComma", [](SQL& s) { return s.Exec("SELECT 1,"); }, "SELECT 1,", ER_PARSE_ERROR,
     "SELECT COUNT(*) FROM sql_items", "3"},
    {"execAfterUpdateReusesItsCondition",
     [](SQL& s) {
         // The Update succeeds and leaves its condition in the object. The final Exec has no
         // statement pieces to send, so only "WHERE code = 3" goes out and is rejected; the note
         // stays "z".
         EXPECT_TRUE(s.Update("sql_items", "code = 3", one("note", "z")));
         EXPECT_TRUE(s.Exec("SELECT 1")); // a given statement leaves the condition alone
         return s.Exec();
     },
     "WHERE code = 3", ER_PARSE_ERROR, "SELECT GROUP_CONCAT(note ORDER BY code) FROM sql_items", "a,b,z"},
};

TEST_F(SqlTest, BuiltStatementsHaveTheirExactShape)
{
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db.exec("DELETE FROM sql_items"), 0u);
        seedThreeRows();
        // Each case needs a new object, because the statement buffer and the condition outlive a
        // call and would leak into the next case.
        SQL& sql = make();
        sql.lTrace = true;
        const bool accepted = c.run(sql);
        EXPECT_EQ(traceFile(), c.sent);
        EXPECT_EQ(accepted, c.serverError == 0);
        EXPECT_EQ(sql.lError(), c.serverError != 0);
        // The driver's last error is read through a free function with no object named, so it is
        // checked before any further statement runs.
        EXPECT_EQ(kiv::sqltab::lastErrorNumber(), c.serverError);
        if (c.serverError != 0) {
            EXPECT_FALSE(sql.cErrorDesc().empty());
            EXPECT_EQ(sql.cErrorDesc(), kiv::sqltab::lastErrorText());
        } else {
            EXPECT_EQ(sql.cErrorDesc(), "");
        }
        EXPECT_EQ(db.scalar(c.check), c.answer);
        // Destroying the object here closes its connection before the next case; the fixture calls
        // Destroy on it again at the end.
        sql.Destroy();
    }
}

} // namespace
