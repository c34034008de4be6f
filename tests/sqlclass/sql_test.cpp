// The SQL class against the real test server and the real widgets: the
// statements it sends (through the trace file and what the server stored),
// its error convention, its catalogue, its message window and its work areas.

#include "kivsql/sql.h"

#include "core/packed_rows.h"
#include "core/text.h"
#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"
#include "sqlclass/grid_take_area_rows.h"
#include "sqltab/sqltab.h"
#include "support/modal.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <mysqld_error.h>

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace kiv {

// The private parts a test needs to see.
class SqlTestAccess {
public:
    // Calls the private ShowMessage directly, which works only because SQL grants this class
    // access. It lets a test pass a value that is not text.
    static bool showMessage(SQL& sql, const Value& message) { return sql.ShowMessage(message); }
    // The aliases of aWorkAreas, in order.
    static std::vector<std::string> workAreas(const SQL& sql)
    {
        std::vector<std::string> aliases;
        // The list is dereferenced without a check, so the object passed must still have one.
        // Repeated aliases come back as often as they are listed.
        for (const SQL::OpenedArea& opened : *sql.aWorkAreas)
            aliases.push_back(opened.alias);
        return aliases;
    }
};

} // namespace kiv

namespace {

using kiv::ColumnMap;
using kiv::Decimal;
using kiv::SQL;
using kiv::SqlTestAccess;
using kiv::Value;
using kivtest::TestServer;

// The SQL class defines its message window under this name, so the helpers below find the same
// window whichever object made it.
constexpr const char* kWindow = "_KIV_BRIXSQL_";
// A marker that no statement equals. It keeps "nothing was written" apart from an empty trace
// file, which is what running an empty buffer leaves.
constexpr const char* kNoTrace = "<no trace file>";

// The parse result is used unchecked, so the text must be a valid number. The value gets two
// decimals: "1.5" becomes 1.50.
Value money(const char* text) { return Value(Decimal::parse(text)->withDecimals(2)); }

std::string traceFile()
{
    // Binary mode keeps every byte as written, so a stray line end would make the comparison fail.
    // The path is relative to the working directory.
    std::ifstream in("trace.log", std::ios::binary);
    if (!in)
        return kNoTrace;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QWidget* messageWindow() { return kiv::gui::widget(kWindow); }
// Gives nullptr when the control is missing or is not a label, so a test that relies on it should
// check first.
QLabel* messageLabel() { return qobject_cast<QLabel*>(kiv::gui::widget(kWindow, "Message")); }

bool connectTo(SQL& sql, const std::string& password = TestServer::password())
{
    return sql.Connect(TestServer::server(), TestServer::user(), password, TestServer::database());
}

// What a box showed, and whether the message window was visible under it.
struct BoxSeen {
    kivtest::SeenBox box;
    bool windowVisible = false;
};

kivtest::ModalAnswerer::Handler recordBox(std::vector<BoxSeen>& into)
{
    // The handler keeps a reference to the vector, so the vector must outlive the answerer. That
    // is why the tests declare boxes before the inner block that holds the answerer.
    return [&into](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            ADD_FAILURE() << "expected a message box";
            // Any other modal widget is closed after the failure is noted; left open, it would
            // keep the test waiting in its event loop.
            widget->close();
            return;
        }
        // The box and the window are recorded before the click, because the click ends the box and
        // the operation then goes on.
        into.push_back({kivtest::describe(box), kiv::gui::isVisible(kWindow)});
        ASSERT_FALSE(box->buttons().isEmpty());
        box->buttons().front()->click();
    };
}

// Records the message window's Show and Hide events with the label's text at
// that moment, so a test sees what was shown while an operation ran.
class ShowRecorder : public QObject {
public:
    // The filter is installed on a window the recorder does not own. The window must outlive the
    // recorder, whose destructor still uses the pointer.
    explicit ShowRecorder(QWidget* window) : window_(window) { window_->installEventFilter(this); }
    ~ShowRecorder() override { window_->removeEventFilter(this); }

    std::vector<std::string> events;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter sees the event as it arrives, so the label is read at the moment of showing. A
        // text set only after the window was shown would be recorded wrongly, which is what the
        // tests want to catch.
        if (watched == window_ && event->type() == QEvent::Show)
            events.push_back("show:" + messageLabel()->text().toStdString());
        else if (watched == window_ && event->type() == QEvent::Hide)
            events.emplace_back("hide");
        // Returning false passes the event on to the window; true would swallow it and change the
        // behaviour being observed.
        return false;
    }

private:
    QWidget* window_;
};

// Gives each test an English process language, no trace file and a fresh sql_items table. Objects
// come from make and are destroyed in TearDown, while db is a separate connection for preparing
// rows and checking results.
class SqlTest : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite built on the fixture. Several suites can share a
    // process, so the main window is defined only when it does not exist yet.
    static void SetUpTestSuite()
    {
        // The message window is owned by the main window, so one must exist.
        if (!kiv::gui::isWindowDefined("Main")) {
            kiv::gui::defineWindow("Main", kiv::gui::WindowKind::Main, "KIV SQL Test", {0, 0, 420, 300});
            kiv::gui::endDefinition("Main");
        }
    }

    void SetUp() override
    {
        // Set before any object is made, since an object takes its texts from the process language
        // at New.
        kiv::setProcessLanguage("EN");
        // Tests that expect no statement look for a missing trace file, so one left by an earlier
        // test must go.
        std::filesystem::remove("trace.log");
        // Dropping the table also drops its triggers, so a test that adds some need not clean them
        // up. The new table starts its ids at 1.
        ASSERT_EQ(db.exec("DROP TABLE IF EXISTS sql_items"), 0u);
        ASSERT_EQ(db.exec("CREATE TABLE sql_items (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, code INT UNSIGNED, "
                          "description CHAR(128), location CHAR(128), stock BIGINT, price DECIMAL(16,2), "
                          "note VARCHAR(200), day DATE, flag TINYINT)"),
                  0u);
    }

    void TearDown() override
    {
        // Some tests have already destroyed their objects; a second Destroy does nothing more, so
        // the loop need not tell them apart.
        for (SQL& sql : objects_)
            sql.Destroy();
        kiv::setProcessLanguage("EN");
    }

    // A new object, quiet (no window, no boxes), connected unless asked not to.
    SQL& make(bool connect = true)
    {
        // The deque matters: adding at its end leaves references to earlier elements valid, so a
        // test can hold several SQL& at once. A vector could move the objects when it grows.
        SQL& sql = objects_.emplace_back();
        sql.New();
        // Quiet by default, so that an expected failure does not open a modal box that nobody
        // answers. Tests of boxes switch this on themselves.
        sql.lShowMsgs = false;
        if (connect) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and this method must
            // return a reference.
            EXPECT_TRUE(connectTo(sql));
        }
        return sql;
    }

    void seedThreeRows()
    {
        // On the fresh table these rows get ids 1, 2 and 3, equal to their codes. The deadlock
        // test relies on that when it locks rows by id.
        ASSERT_EQ(db.exec("INSERT INTO sql_items (code, stock, note) VALUES (1, 10, 'a'), (2, 20, 'b'), (3, 30, 'c')"),
                  0u);
    }

    // A connection apart from those of the objects, so a check made here sees only what the server
    // really stored and committed.
    kivtest::AdminConnection db;

private:
    std::deque<SQL> objects_;
};

// ---------------------------------------------------------------------------
// Statements as sent

TEST_F(SqlTest, ExampleStatementsComeOutCharacterForCharacter)
{
    SQL& sql = make();
    // A temporary table of the object's own connection: the statements name
    // kivtest as the examples do, without touching anyone's real kivtest.
    ASSERT_TRUE(sql.Exec("CREATE TEMPORARY TABLE kivtest (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, code INT "
                         "UNSIGNED UNIQUE, description CHAR(128), location CHAR(128), stock BIGINT UNSIGNED, price "
                         "DECIMAL(16,2) UNSIGNED) AUTO_INCREMENT = 7"));
    // Switched on after the table exists, so the trace is compared only for the four steps below.
    sql.lTrace = true;

    // Five kinds of column filled in one order and sent in another. The map settles the sequence,
    // so the expected text does not follow these calls.
    ColumnMap added;
    added.set("code", Value::number(43)).set("description", "Bolt").set("location", "A1");
    added.set("stock", Value::number(5)).set("price", money("1.5"));
    // An expression rather than a value: the server computes it from the row's present price.
    ColumnMap raised;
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
    // One row's life in four statements, which must stay in this order. It is inserted as id 7
    // thanks to the table's start value, raised from 1.50 to 1.65, set back to 1.50 and deleted.
    // The text before WHERE in "modify" ends in a quote with no blank after it, since only
    // unquoted values bring their own blank.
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
        // Must come before the Select, which is traced as well and overwrites the file.
        EXPECT_EQ(traceFile(), step.sent);

        // Only this object's connection can see the temporary table, so db cannot be used for the
        // check.
        ASSERT_TRUE(sql.Select("SELECT price FROM kivtest WHERE id = 7", "example")) << sql.cErrorDesc();
        kiv::sqltab::WorkArea* area = kiv::sqltab::currentArea();
        ASSERT_NE(area, nullptr);
        if (step.priceAfter) {
            ASSERT_FALSE(area->eof());
            EXPECT_EQ(area->fieldText(0), step.priceAfter);
        } else {
            EXPECT_TRUE(area->eof());
        }
        // Exactly one area is open at this point. Closing it lets the next step use the alias
        // again.
        EXPECT_EQ(sql.CloseAreas(), 1);
    }
}

// Holds the input for one Insert together with the text that must leave the client and the values
// that must come back from the server.
struct RoundTripCase {
    const char* name;
    ColumnMap columns;
    std::string marker;
    std::string set; // the statement after "INSERT INTO sql_items SET "
    std::vector<std::pair<std::string, std::string>> stored;
};

// Builds a map with a single column, for the many cases where only one value matters. The value is
// taken by copy and moved into the map.
ColumnMap one(const char* column, Value value)
{
    ColumnMap map;
    map.set(column, std::move(value));
    return map;
}

// Each row ties a kind of value to its written form. Texts and dates are quoted; numbers and
// logical values are not and carry a blank behind them. An empty date is written as '0000-00-00',
// which the server must be willing to store. Only a marker of one character or none has an effect:
// "##" leaves the text quoted, as does "#" for a text that begins with @.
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
        ASSERT_EQ(db.exec("DELETE FROM sql_items"), 0u);
        // The same object serves all cases, so its marker is set anew each time and none is left
        // over from the case before.
        sql.cNoQuoteChar = c.marker;
        EXPECT_TRUE(sql.Insert("sql_items", c.columns)) << sql.cErrorDesc();
        EXPECT_EQ(traceFile(), "INSERT INTO sql_items SET " + c.set);
        // Only the columns named in the case are compared. The others were not part of the
        // statement and stay NULL.
        for (const auto& [column, expected] : c.stored) {
            SCOPED_TRACE(column);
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
    // Both connections start in the same mode. The Exec below changes only the session of this
    // one.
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
    // In literal mode a lone backslash is sent as '\', which is a complete text there but would
    // leave the quote open in the usual mode. The last step uses the other object after these, to
    // show that the choice belongs to the connection.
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
        // The outer blanks of the first text are removed before sending, so the expected value is
        // trimmed the same way.
        EXPECT_EQ(db.scalar("SELECT note FROM sql_items"), kiv::trimmed(step.text));
    }

    ASSERT_TRUE(literal.Exec("SET SESSION sql_mode = DEFAULT"));
    ASSERT_EQ(db.exec("DELETE FROM sql_items"), 0u);
    // No new object and no reconnect: the object must notice the changed mode between two
    // statements.
    EXPECT_TRUE(literal.Insert("sql_items", one("note", "a\\b")));
    EXPECT_EQ(traceFile(), "INSERT INTO sql_items SET note = 'a\\\\b'");
    EXPECT_EQ(db.scalar("SELECT note FROM sql_items"), "a\\b");
}

// Describes a statement by its full text, blanks included, and by its effect on three seeded rows.
struct ShapeCase {
    const char* name;
    std::function<bool(SQL&)> run;
    const char* sent;
    unsigned serverError; // 0: accepted
    const char* check;    // a query on the table after the statement, and its answer
    const char* answer;
};

// These rows fix the edges of the building rules. An empty map still sends "SET " and gets a
// syntax error, a lone marker writes an empty expression, and an Exec with nothing built sends an
// empty statement. In every rejected case but the last, the check query shows the rows as seeded.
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
         // Leaves "code = 3" as the kept condition. The last Exec then sends it alone, because the
         // pieces of the Update itself are used up.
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
        // Seeded again for each case, since the accepted statements change or delete rows.
        seedThreeRows();
        // A new object starts with an empty buffer and no condition, so "execEmptyBuffer" really
        // has nothing to send, whatever ran before it.
        SQL& sql = make();
        sql.lTrace = true;
        const bool accepted = c.run(sql);
        EXPECT_EQ(traceFile(), c.sent);
        EXPECT_EQ(accepted, c.serverError == 0);
        EXPECT_EQ(sql.lError(), c.serverError != 0);
        EXPECT_EQ(kiv::sqltab::lastErrorNumber(), c.serverError);
        if (c.serverError != 0) {
            EXPECT_FALSE(sql.cErrorDesc().empty());
            // For a rejected statement the description is the driver's own text, not one from the
            // catalogue.
            EXPECT_EQ(sql.cErrorDesc(), kiv::sqltab::lastErrorText());
        } else {
            EXPECT_EQ(sql.cErrorDesc(), "");
        }
        EXPECT_EQ(db.scalar(c.check), c.answer);
        sql.Destroy();
    }
}

// ---------------------------------------------------------------------------
// The error convention

struct ErrorCase {
    // A failing operation and how it must be reported. With connectFirst false, the object reaches
    // run without a connection.
    const char* name;
    bool connectFirst;
    std::function<bool(SQL&)> run;
    // The expected description, asked after the operation ran.
    std::function<std::string()> description;
    // True for failures found in the arguments or column values, before a statement is sent; the
    // test then also checks the trace and the row count.
    bool sendsNothing;
};

// The texts come from different places. A rejected statement carries the server's words, argument
// checks use the catalogue, and a closed connection gives "EXEC Undefined Error" from Exec but
// "Not connected" from Select. An UPDATE given to Select fails with no text at all.
const ErrorCase kErrors[] = {
    {"connectWrongPassword", false, [](SQL& s) { return connectTo(s, "wrong-password"); },
     [] { return std::string("Connection Error!"); }, false},
    {"execRejected", true, [](SQL& s) { return s.Exec("SELEC 1"); },
     [] {
         // Reads the driver's most recent error, so it must run before any other statement goes
         // through the driver.
         EXPECT_EQ(kiv::sqltab::lastErrorNumber(), ER_PARSE_ERROR);
         return kiv::sqltab::lastErrorText();
     },
     false},
    {"execOnClosedConnection", true,
     [](SQL& s) {
         // The connection is closed inside the case, so the operation fails on an object that was
         // connected before.
         s.Disconnect();
         return s.Exec("SELECT 1");
     },
     [] { return std::string("EXEC Undefined Error"); }, false},
    {"selectRejected", true, [](SQL& s) { return s.Select("SELEC 1", "bad"); },
     [] {
         // The server's text for the same statement on the same connection.
         EXPECT_FALSE(kiv::sqltab::execute("SELEC 1", 0));
         EXPECT_EQ(kiv::sqltab::lastErrorNumber(), ER_PARSE_ERROR);
         return kiv::sqltab::lastErrorText();
     },
     false},
    {"selectStatementWithoutRows", true, [](SQL& s) { return s.Select("UPDATE sql_items SET stock = 1", "upd"); },
     [] { return std::string(); }, false},
    {"selectOnClosedConnection", true,
     [](SQL& s) {
         s.Disconnect();
         return s.Select("SELECT 1", "closed");
     },
     [] { return std::string("Not connected"); }, false},
    {"insertTableNotText", true, [](SQL& s) { return s.Insert(Value::number(1), Value("x")); },
     [] { return std::string("INSERT cTable Param Type Error"); }, true},
    {"insertMapNotMap", true, [](SQL& s) { return s.Insert("sql_items", Value("x")); },
     [] { return std::string("INSERT aHash Param Type Error"); }, true},
    {"deleteTableNotText", true, [](SQL& s) { return s.Delete(Value(), Value()); },
     [] { return std::string("DELETE cTable Param Type Error"); }, true},
    {"deleteWhereNotText", true, [](SQL& s) { return s.Delete("sql_items", Value::number(1)); },
     [] { return std::string("DELETE cWhere Param Type Error"); }, true},
    {"updateTableNotText", true, [](SQL& s) { return s.Update(true, Value(), Value()); },
     [] { return std::string("UPDATE cTable Param Type Error"); }, true},
    {"updateWhereNotText", true, [](SQL& s) { return s.Update("sql_items", kiv::Date{}, Value()); },
     [] { return std::string("UPDATE cWhere Param Type Error"); }, true},
    {"updateMapNotMap", true, [](SQL& s) { return s.Update("sql_items", "code = 1", kiv::List{}); },
     [] { return std::string("UPDATE aHash Param Type Error"); }, true},
    {"insertAbsentValue", true,
     [](SQL& s) { return s.Insert("sql_items", ColumnMap().set("code", Value::number(1)).set("note", Value())); },
     [] { return std::string("INSERT/UPDATE Column Data Type Error"); }, true},
    {"updateLongText", true, [](SQL& s) { return s.Update("sql_items", "", one("note", kiv::LongText{"x"})); },
     [] { return std::string("INSERT/UPDATE Column Data Type Error"); }, true},
    {"updateDateTime", true,
     [](SQL& s) { return s.Update("sql_items", "", one("note", kiv::DateTime{"2024-03-05 10:20:30"})); },
     [] { return std::string("INSERT/UPDATE Column Data Type Error"); }, true},
    {"insertMapValue", true, [](SQL& s) { return s.Insert("sql_items", one("note", ColumnMap())); },
     [] { return std::string("INSERT/UPDATE Column Data Type Error"); }, true},
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// The parameter pairs a case with a flag for lShowMsgs, so every failure is tried with the box and
// without it.
class SqlErrorTest : public SqlTest, public ::testing::WithParamInterface<std::tuple<ErrorCase, bool>> {};

TEST_P(SqlErrorTest, ReportsThroughResultStateAndBox)
{
    const auto& [c, showMsgs] = GetParam();
    // One row is present so that the count at the end can tell an untouched table from one that
    // gained or lost a row.
    ASSERT_EQ(db.exec("INSERT INTO sql_items (code, stock) VALUES (1, 5)"), 0u);
    SQL& sql = make(c.connectFirst);
    sql.lTrace = true;
    sql.lShowMsgs = showMsgs;

    std::vector<BoxSeen> boxes;
    // Starts as true, so the check below passes only if the operation itself returned false.
    bool result = true;
    {
        kivtest::ModalAnswerer answerer;
        if (showMsgs)
            answerer.then(recordBox(boxes));
        result = c.run(sql);
    }
    EXPECT_FALSE(result);
    EXPECT_TRUE(sql.lError());
    // The expected text is computed here, after the operation, because some cases ask the driver
    // for its last error at this moment.
    EXPECT_EQ(sql.cErrorDesc(), c.description());
    EXPECT_FALSE(kiv::gui::isVisible(kWindow));
    if (showMsgs) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].box.title.toStdString(), "SQL ERROR");
        // A failed Connect adds the client library's reason on a line of its own.
        const std::string detail = sql.cErrorDetail().empty() ? "" : "\n" + sql.cErrorDetail();
        EXPECT_EQ(boxes[0].box.text.toStdString(), sql.cErrorDesc() + detail);
        EXPECT_EQ(boxes[0].box.icon, "warning");
        EXPECT_FALSE(boxes[0].windowVisible) << "the message window is hidden before the box";
    }
    if (c.sendsNothing) {
        // SetUp removed the trace file and tracing is on, so a missing file shows that no
        // statement was sent.
        EXPECT_EQ(traceFile(), kNoTrace);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sql_items"), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(SqlOperations, SqlErrorTest,
                         ::testing::Combine(::testing::ValuesIn(kErrors), ::testing::Bool()), [](const auto& info) {
                             // Builds names such as "execRejected_Shown" and "execRejected_Quiet".
                             // The case names must therefore be unique and free of blanks.
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "_Shown" : "_Quiet");
                         });

TEST_F(SqlTest, ArgumentChecksRunInOrderAndKeepTheBuiltStatement)
{
    SQL& sql = make();
    sql.lTrace = true;
    // A successful Update leaves its condition "code = 1" in the object, and the rest of the test
    // watches whether it survives.
    ASSERT_TRUE(sql.Update("sql_items", "code = 1", one("stock", Value::number(2))));

    // Every argument wrong: the first check decides.
    EXPECT_FALSE(sql.Update(Value(), Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "UPDATE cTable Param Type Error");
    // With a valid table name the next check in line decides: the condition is reported before the
    // map, although both are wrong.
    EXPECT_FALSE(sql.Update("t", Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "UPDATE cWhere Param Type Error");
    EXPECT_FALSE(sql.Insert(Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "INSERT cTable Param Type Error");
    EXPECT_FALSE(sql.Delete(Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "DELETE cTable Param Type Error");

    // None of them touched the condition of the Update.
    std::filesystem::remove("trace.log");
    // With no pieces waiting, Exec sends the kept condition alone. The server refuses it, but the
    // trace shows what the object still held.
    EXPECT_FALSE(sql.Exec());
    EXPECT_EQ(traceFile(), "WHERE code = 1");

    // Update resets the state only through its columns: with none, an
    // earlier failure stands and nothing is sent.
    ASSERT_FALSE(sql.Insert(Value(), Value()));
    std::filesystem::remove("trace.log");
    // On an object without an earlier failure the same call does send a statement and gets a
    // syntax error. Here the error state is still set, so the call stops before sending.
    EXPECT_FALSE(sql.Update("sql_items", "code = 1", ColumnMap()));
    EXPECT_EQ(sql.cErrorDesc(), "INSERT cTable Param Type Error");
    EXPECT_EQ(traceFile(), kNoTrace);
}

TEST_F(SqlTest, ColumnOfUnwritableKindStopsTheStatementAndItsPiecesWaitInTheBuffer)
{
    SQL& sql = make();
    sql.lTrace = true;
    ColumnMap columns;
    // The map puts code before flag and flag before stock. The code piece is written, flag has no
    // writable value and stops the work, and stock is never reached.
    columns.set("code", Value::number(4)).set("flag", Value()).set("stock", Value::number(1));
    EXPECT_FALSE(sql.Insert("sql_items", columns));
    EXPECT_EQ(sql.cErrorDesc(), "INSERT/UPDATE Column Data Type Error");
    EXPECT_EQ(traceFile(), kNoTrace);
    // Columns before the failing one stay until an Exec runs them: here the
    // code piece, whose last comma Exec removes.
    EXPECT_TRUE(sql.Exec()) << sql.cErrorDesc();
    // The waiting piece was "code = 4 ,". Its comma is gone but the blank of the number stays.
    EXPECT_EQ(traceFile(), "INSERT INTO sql_items SET code = 4 ");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sql_items WHERE code = 4 AND flag IS NULL"), "1");
}

TEST_F(SqlTest, AffectedRowsAfterUpdateOfThreeRowsClearsTheErrorState)
{
    seedThreeRows();
    SQL& sql = make();
    // The new value 0 differs from 10, 20 and 30, so all three rows count as changed and not
    // merely as matched.
    ASSERT_TRUE(sql.Update("sql_items", "stock >= 10", one("stock", Value::number(0))));
    // An argument failure does not reach the driver, so its record still
    // holds the Update's count.
    ASSERT_FALSE(sql.Insert(Value(), Value()));
    ASSERT_TRUE(sql.lError());
    // Asking for the count also resets the error state, which the two checks below confirm.
    EXPECT_EQ(sql.AffectedRows(), 3u);
    EXPECT_FALSE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
}

TEST_F(SqlTest, DisconnectClearsTheErrorStateAndKeepsTheHandleNumber)
{
    SQL& sql = make();
    // Produces an error first, so that the checks after Disconnect show it being cleared.
    ASSERT_FALSE(sql.Exec("SELEC 1"));
    sql.Disconnect();
    EXPECT_FALSE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
    // The closed number is still the one used: the driver gives no text.
    EXPECT_FALSE(sql.Exec("SELECT 1"));
    EXPECT_EQ(sql.cErrorDesc(), "EXEC Undefined Error");
}

TEST_F(SqlTest, TraceHoldsOnlyTheLastStatementWithoutLineEnd)
{
    SQL& sql = make();
    sql.lTrace = true;
    // The first statement is longer than the second on purpose: if the file were overwritten
    // without being emptied, its tail would still be there.
    ASSERT_TRUE(sql.Exec("SELECT 'a much longer statement than the next one'"));
    EXPECT_FALSE(sql.Exec("SELEC 2"));
    EXPECT_EQ(traceFile(), "SELEC 2");
    EXPECT_FALSE(sql.Select("SELEC 3", "traced"));
    EXPECT_EQ(traceFile(), "SELEC 3");
    // With tracing off the file is left alone, so it still holds the statement before.
    sql.lTrace = false;
    ASSERT_TRUE(sql.Exec("SELECT 4"));
    EXPECT_EQ(traceFile(), "SELEC 3");
}

TEST_F(SqlTest, TraceWriteFailureIsSilent)
{
    // A directory of this name makes it impossible to open the trace file for writing, whatever
    // the user's rights.
    std::filesystem::create_directory("trace.log");
    SQL& sql = make();
    sql.lTrace = true;
    EXPECT_TRUE(sql.Exec("SELECT 1"));
    EXPECT_FALSE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
    // The directory is empty, so a plain remove is enough, and later tests can write the file
    // again.
    std::filesystem::remove("trace.log");
}

// ---------------------------------------------------------------------------
// The catalogue, seen through the object

struct LanguageCase {
    // The code given to the process before New. It is also expected back, unchanged, in the
    // object's cMsgLang.
    const char* language;
    std::function<bool(SQL&)> run;
    const char* text;
    const char* title;
};

// Together the rows touch different catalogue entries, not only one text per language. Some
// translations keep English words, as in the Danish "SLET cWhere Param Type Error", so the
// expected texts must not be tidied up. A code with a suffix uses its main language, and an
// unknown or cut code gives English.
const LanguageCase kLanguages[] = {
    {"EN", [](SQL& s) { return s.Insert(Value(), Value()); }, "INSERT cTable Param Type Error", "SQL ERROR"},
    {"ES", [](SQL& s) { return s.Insert("t", one("c", Value())); },
     "INSERT/UPDATE Tipo de datos en columna inv\u00e1lido", "ERROR SQL"},
    {"PT", [](SQL& s) { return s.Update(Value(), "", ColumnMap()); }, "ATUALIZAR erro de tipo de par\u00e2metro cTable",
     "ERRO SQL"},
    {"FR", [](SQL& s) { return s.Insert("t", Value()); }, "INS\u00c9RER une erreur de type de param\u00e8tre aHash",
     "ERREUR SQL"},
    {"DE", [](SQL& s) { return s.Update("t", "", Value()); }, "Fehler beim UPDATE des aHash-Parametertyps",
     "SQL-FEHLER"},
    {"IT", [](SQL& s) { return s.Delete(Value(), ""); }, "ELIMINA Errore tipo parametro cTable", "ERRORE SQL"},
    {"NL", [](SQL& s) { return s.Update("t", Value(), ColumnMap()); }, "UPDATE cWaar parametertypefout", "SQL-FOUT"},
    {"SV", [](SQL& s) { return s.Update("t", "", one("c", kiv::List{})); }, "INFOGA/UPPDATERA kolumndatatypfel",
     "SQL-FEL"},
    {"DA", [](SQL& s) { return s.Delete("t", Value()); }, "SLET cWhere Param Type Error", "SQL-FEJL"},
    {"FI", [](SQL& s) { return s.Update(Value(), "", ColumnMap()); }, "P\u00c4IVITYS cTable Param Type Error",
     "SQL-VIRHE"},
    {"NO", [](SQL& s) { return s.Delete(Value(), ""); }, "SLETT cTable Param Type Feil", "SQL-FEIL"},
    {"HU", [](SQL& s) { return connectTo(s, "wrong-password"); }, "Kapcsol\u00f3d\u00e1si hiba!", "SQL HIBA"},
    {"ES_es", [](SQL& s) { return s.Insert(Value(), Value()); }, "INSERT Tipo par\u00e1metro cTabla Inv\u00e1lido",
     "ERROR SQL"},
    {"XX", [](SQL& s) { return s.Delete("t", Value()); }, "DELETE cWhere Param Type Error", "SQL ERROR"},
    {"E", [](SQL& s) { return s.Update(Value(), "", ColumnMap()); }, "UPDATE cTable Param Type Error", "SQL ERROR"},
};

// Used by GoogleTest to name the parameter in its messages, since it cannot print a std::function
// in a useful way.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.language; }

class SqlLanguageTest : public SqlTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(SqlLanguageTest, TextsFollowTheProcessLanguageAtNew)
{
    const LanguageCase& c = GetParam();
    kiv::setProcessLanguage(c.language);
    SQL& sql = make(false);
    // The member keeps the code as given, even when the texts come from a fallback: with "XX" it
    // stays "XX" though the texts are English.
    EXPECT_EQ(sql.cMsgLang, c.language);
    sql.lShowMsgs = true;
    std::vector<BoxSeen> boxes;
    {
        // Lives only for the one call, so the box is answered during run and the results are
        // examined after it.
        kivtest::ModalAnswerer answerer;
        answerer.then(recordBox(boxes));
        EXPECT_FALSE(c.run(sql));
    }
    EXPECT_EQ(sql.cErrorDesc(), c.text);
    ASSERT_EQ(boxes.size(), 1u);
    // A failed Connect adds the client library's reason on a line of its own.
    const std::string detail = sql.cErrorDetail().empty() ? "" : "\n" + sql.cErrorDetail();
    EXPECT_EQ(boxes[0].box.text.toStdString(), c.text + detail);
    EXPECT_EQ(boxes[0].box.title.toStdString(), c.title);
}

// The test name carries the code, for example "ES_es", so a single language can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(SqlLanguages, SqlLanguageTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.language); });

TEST_F(SqlTest, LanguageAssignedAfterNewChangesNoText)
{
    SQL& sql = make(false);
    // Changing the member afterwards has no effect on texts already loaded. The process language
    // is changed as well, to rule out a second reading of it.
    sql.cMsgLang = "ES";
    kiv::setProcessLanguage("ES");
    EXPECT_FALSE(sql.Insert(Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "INSERT cTable Param Type Error");
    // The label keeps the progress text of the language the object was made in.
    sql.lShowMsgs = true;
    std::vector<BoxSeen> boxes;
    {
        kivtest::ModalAnswerer answerer;
        answerer.then(recordBox(boxes));
        EXPECT_FALSE(connectTo(sql, "wrong-password"));
    }
    // The window is hidden by now, but its label still holds the last text it was given.
    EXPECT_EQ(messageLabel()->text().toStdString(), "SQL: Connecting...");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box.title.toStdString(), "SQL ERROR");
    // The catalogue's text, then the client library's reason.
    EXPECT_EQ(boxes[0].box.text.toStdString(), "Connection Error!\n" + sql.cErrorDetail());
    // This looks for the server's own wording, so it depends on the language the server uses for
    // its messages.
    EXPECT_NE(sql.cErrorDetail().find("Access denied"), std::string::npos) << sql.cErrorDetail();
}

// ---------------------------------------------------------------------------
// The message window

TEST_F(SqlTest, MessageWindowIsDefinedOnceAndReused)
{
    // ctest runs each case in a process of its own: there this New is the first.
    const bool firstOfProcess = !kiv::gui::isWindowDefined(kWindow);
    SQL& first = make(false);
    QWidget* window = messageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->frameGeometry().size(), QSize(400, 40));
    // The position is checked only when this New defined the window, because an earlier test in
    // the same process may have moved it.
    if (firstOfProcess) {
        const QPoint offCentre =
            window->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        // The sum of both offsets may be 2 pixels, which leaves room for rounding when an even
        // size is centred.
        EXPECT_LE(offCentre.manhattanLength(), 2);
    }
    // Rendering the widget to an image works while it is hidden, so the colours can be checked
    // without showing the window.
    const QImage look = window->grab().toImage();

    QLabel* label = messageLabel();
    ASSERT_NE(label, nullptr);
    // The label covers x from 10 to 389 and y from 3 to 27. Of the points tested below, the last
    // two lie inside it and the first three outside.
    EXPECT_EQ(label->geometry(), QRect(10, 3, 380, 25));
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().family(), "Arial");
    EXPECT_EQ(label->font().pointSize(), 9);
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    // White: the window's own background around the label, and the label's
    // corners (its centre may hold an earlier object's text).
    for (const QPoint at : {QPoint(2, 1), QPoint(5, 33), QPoint(395, 37), QPoint(12, 4), QPoint(388, 27)}) {
        SCOPED_TRACE(at.x());
        EXPECT_EQ(look.pixelColor(at), QColor(255, 255, 255));
    }

    // Moved and given a text by the first object, it stays so for the next.
    first.lShowMsgs = true;
    // Connecting with messages on gives the label a text, which the second object must leave as it
    // is.
    ASSERT_TRUE(connectTo(first));
    const QPoint moved = window->pos() + QPoint(17, 11);
    window->move(moved);

    make(false); // the second object
    // The same pointers show that the second New found the window by its name and did not build
    // another one.
    EXPECT_EQ(messageWindow(), window);
    EXPECT_EQ(messageLabel(), label);
    EXPECT_EQ(window->pos(), moved);
    EXPECT_EQ(label->text().toStdString(), "SQL: Connecting...");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SqlTest, MessageWindowShowsWhileConnectSelectAndExecRunThenHides)
{
    SQL& sql = make(false);
    sql.lShowMsgs = true;
    // The recorder needs a window to watch, so it is created after make, whose New defines the
    // window.
    ShowRecorder recorder(messageWindow());
    ASSERT_TRUE(connectTo(sql));
    ASSERT_TRUE(sql.Select("SELECT 1", "shown"));
    ASSERT_TRUE(sql.Exec("SELECT 1"));
    ASSERT_TRUE(sql.Update("sql_items", "", one("stock", Value::number(1))));
    const std::vector<std::string> expected = {"show:SQL: Connecting...", "hide", "show:SQL: Processing...", "hide",
                                               "show:SQL: Processing...", "hide", "show:SQL: Processing...", "hide"};
    // Each operation gives one show and one hide. Update shows the same progress text as Exec, and
    // a second show within one operation would break the list.
    EXPECT_EQ(recorder.events, expected);
    EXPECT_FALSE(messageWindow()->isVisible());

    // Quiet: the window is never shown.
    recorder.events.clear();
    sql.lShowMsgs = false;
    ASSERT_TRUE(sql.Exec("SELECT 1"));
    ASSERT_TRUE(sql.Select("SELECT 1", "quiet"));
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(SqlTest, ShowMessageOfNonTextEmptiesTheLabelAndShowsEntry14)
{
    SQL& sql = make(false);
    sql.lShowMsgs = true;
    // A plain text sets the label, leaves the error state clear and shows the window, which then
    // stays open until something hides it.
    ASSERT_TRUE(SqlTestAccess::showMessage(sql, Value("before")));
    EXPECT_EQ(messageLabel()->text().toStdString(), "before");
    EXPECT_FALSE(sql.lError());

    std::vector<BoxSeen> boxes;
    bool result = true;
    {
        kivtest::ModalAnswerer answerer;
        answerer.then(recordBox(boxes));
        result = SqlTestAccess::showMessage(sql, Value::number(5));
    }
    EXPECT_FALSE(result);
    EXPECT_TRUE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "ShowMessage() Param Type Error");
    EXPECT_EQ(messageLabel()->text().toStdString(), "");
    // Unlike a failed operation, which hides the window before its box, ShowMessage leaves it
    // showing with an empty label.
    EXPECT_TRUE(messageWindow()->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box.text.toStdString(), "ShowMessage() Param Type Error");
    // The title is the same text as the message here, not the usual "SQL ERROR".
    EXPECT_EQ(boxes[0].box.title.toStdString(), "ShowMessage() Param Type Error");
    EXPECT_EQ(boxes[0].box.icon, "warning");
    EXPECT_TRUE(boxes[0].windowVisible);

    // Quiet: the same state, no box.
    sql.lShowMsgs = false;
    // Puts a text back into the label, so that the quiet failure below can be seen to empty it
    // again.
    ASSERT_TRUE(SqlTestAccess::showMessage(sql, Value("again")));
    {
        kivtest::ModalAnswerer none;
        EXPECT_FALSE(SqlTestAccess::showMessage(sql, Value()));
    }
    EXPECT_EQ(sql.cErrorDesc(), "ShowMessage() Param Type Error");
    EXPECT_EQ(messageLabel()->text().toStdString(), "");
    // The window is shared by all objects in the process, so leaving it visible would disturb
    // tests that expect it hidden.
    kiv::gui::hide(kWindow);
}

// ---------------------------------------------------------------------------
// Work areas

TEST_F(SqlTest, EmptyResultOpensAnAreaAtItsEnd)
{
    SQL& sql = make();
    // A query that finds no rows is a success: it opens an area whose columns are known and whose
    // cursor is at the end.
    ASSERT_TRUE(sql.Select("SELECT * FROM sql_items", "items")) << sql.cErrorDesc();
    EXPECT_FALSE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
    kiv::sqltab::WorkArea* area = kiv::sqltab::currentArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->alias(), "items");
    EXPECT_TRUE(area->eof());
}

TEST_F(SqlTest, SelectReadsTheFirstRowAtOnce)
{
    seedThreeRows();
    SQL& sql = make();
    ASSERT_TRUE(sql.Select("SELECT code, note FROM sql_items ORDER BY code", "items"));
    kiv::sqltab::WorkArea* area = kiv::sqltab::currentArea();
    ASSERT_NE(area, nullptr);
    ASSERT_FALSE(area->eof());
    // The column was selected as note and is asked for as NOTE, so the lookup by name ignores
    // case.
    EXPECT_EQ(area->field("NOTE"), Value("a"));
}

TEST_F(SqlTest, AliasInUseFailsAfterTheQueryReachedTheServer)
{
    for (const char* language : {"EN", "ES"}) {
        SCOPED_TRACE(language);
        kiv::setProcessLanguage(language);
        SQL& sql = make();
        ASSERT_TRUE(sql.Select("SELECT 1 AS one", "twice"));
        // The assignment inside this query leaves a trace on the server even though no area is
        // opened for it.
        EXPECT_FALSE(sql.Select("SELECT @probe := 42 AS v", "twice"));
        EXPECT_TRUE(sql.lError());
        const std::string inUse = std::string(language) == "ES" ? "Alias actualmente en uso" : "Alias already in use";
        EXPECT_EQ(sql.cErrorDesc(), inUse);
        // The refused Select adds nothing to the list; the single entry belongs to the first one.
        EXPECT_EQ(SqlTestAccess::workAreas(sql), std::vector<std::string>{"twice"});
        // The refused query ran all the same: its session variable is set.
        ASSERT_TRUE(sql.Select("SELECT @probe AS v", "probe"));
        // User variables belong to a session, so the value can be read only through the same
        // object.
        EXPECT_EQ(kiv::sqltab::currentArea()->fieldText(0), "42");
        EXPECT_EQ(sql.CloseAreas(), 2);
        sql.Destroy();
    }
}

TEST_F(SqlTest, CloseAreasCountsTheAreasItClosed)
{
    SQL& sql = make();
    EXPECT_EQ(sql.CloseAreas(), 0);
    ASSERT_TRUE(sql.Select("SELECT 1", "counted"));
    EXPECT_EQ(sql.CloseAreas(), 1);
    EXPECT_EQ(kiv::sqltab::areaOfAlias("counted"), 0);
    EXPECT_EQ(sql.CloseAreas(), 0);

    ASSERT_TRUE(sql.Select("SELECT 2", "counted"));
    // Closing does not empty the list, so the alias stands in it twice. The count below is still
    // 1, because only areas that were open are counted.
    EXPECT_EQ(SqlTestAccess::workAreas(sql), (std::vector<std::string>{"counted", "counted"}));
    EXPECT_EQ(sql.CloseAreas(), 1);

    // Only the name counts: an area that other code opened under a listed alias is closed too.
    kiv::sqltab::openQuery("SELECT 3", "counted", 0);
    // The area was opened past the object, yet its alias is on the object's list, so it is closed
    // and counted.
    EXPECT_EQ(sql.CloseAreas(), 1);
    EXPECT_EQ(kiv::sqltab::areaOfAlias("counted"), 0);
}

TEST_F(SqlTest, CloseAreasKeepsTheCurrentAreaOfOtherCode)
{
    SQL& sql = make();
    ASSERT_TRUE(sql.Select("SELECT 1", "mine"));
    kiv::sqltab::openQuery("SELECT 2", "theirs", 0);
    // Opening "theirs" made it the current area. Its number is kept to show that closing "mine"
    // does not move the selection.
    const int theirs = kiv::sqltab::currentAreaNumber();
    EXPECT_EQ(sql.CloseAreas(), 1);
    EXPECT_EQ(kiv::sqltab::currentAreaNumber(), theirs);
    // The object never listed this alias, so the test has to close the area itself.
    EXPECT_TRUE(kiv::sqltab::closeArea(theirs));
}

TEST_F(SqlTest, StatementWithoutRowsGivenToSelectRunsAndFailsWithEmptyDescription)
{
    seedThreeRows();
    SQL& sql = make();
    EXPECT_FALSE(sql.Select("UPDATE sql_items SET stock = 99", "nothing"));
    EXPECT_TRUE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
    EXPECT_TRUE(SqlTestAccess::workAreas(sql).empty());
    EXPECT_EQ(kiv::sqltab::areaOfAlias("nothing"), 0);
    // Select returned false although the server carried out the change on all three rows. A false
    // result from Select does not prove that nothing happened.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sql_items WHERE stock = 99"), "3");
}

// ---------------------------------------------------------------------------
// Destroy

bool connectionGone(kivtest::AdminConnection& db, const std::string& id)
{
    // The server drops a closed connection's thread a moment after the client quits.
    for (int i = 0; i < 100; ++i) {
        // Asks up to 100 times with 20 ms between, so a connection that stays open is reported
        // after about two seconds. The id is joined into the query and must be a plain number.
        if (db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id) == "0")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(SqlTest, DestroyAfterSelectClosesTheAreaThenTheConnection)
{
    SQL& sql = make();
    ASSERT_TRUE(sql.Select("SELECT CONNECTION_ID() AS id", "mine"));
    // Copied into a string of its own, because the area that holds the text is closed by Destroy
    // before the id is used again.
    const std::string id(kiv::sqltab::currentArea()->fieldText(0));
    // Shows that the server lists the connection now; without this, a wrong id would let the final
    // check pass.
    ASSERT_EQ(db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id), "1");

    sql.Destroy();
    EXPECT_TRUE(sql.isDestroyed());
    EXPECT_EQ(kiv::sqltab::areaOfAlias("mine"), 0);
    // The driver keeps the connection for the next object, until it closes
    // the idle ones.
    kiv::sqltab::closeIdleConnections();
    EXPECT_TRUE(connectionGone(db, id));
}

TEST_F(SqlTest, AreaGivesOnlyTheObjectsOwnOpenArea)
{
    SQL& first = make();
    SQL& second = make();
    ASSERT_TRUE(first.Select("SELECT 1 AS one", "mine"));
    // The alias is given in other letters than at the Select, and the area is found all the same.
    kiv::WorkArea* area = first.Area("MINE");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area, kiv::sqltab::currentArea()) << "the area Select made current";
    EXPECT_EQ(area->field("one").number().toText(), "1");
    EXPECT_EQ(second.Area("mine"), nullptr) << "another object's area";
    EXPECT_EQ(first.Area("other"), nullptr);

    first.CloseAreas();
    EXPECT_EQ(first.Area("mine"), nullptr) << "closed";
    ASSERT_TRUE(second.Select("SELECT 2 AS two", "mine"));
    // The first object still has the alias on its list, but the name alone is not enough: the open
    // area must be the one it opened itself.
    EXPECT_EQ(first.Area("mine"), nullptr) << "the alias now names the other object's area";
    ASSERT_NE(second.Area("mine"), nullptr);
    EXPECT_EQ(second.Area("mine")->field("two").number().toText(), "2");
}

// The program's list takes an area's rows into its grid through the class:
// only an area the object opened goes, by its alias, and the grid shows its
// rows through the cell format long after the area, left without rows, has
// closed with the object.
TEST_F(SqlTest, GridTakeAreaRowsHandsOnlyTheObjectsOwnAreaToTheGrid)
{
    seedThreeRows();
    kiv::gui::defineWindow("Rows", kiv::gui::WindowKind::Modal, "Rows", {0, 0, 300, 200});
    // The grid must be defined between defineWindow and endDefinition. Its two columns match the
    // two columns of the query by position.
    kiv::gui::defineGrid("Rows", "Grid", {0, 0, 280, 180}, {{"code", 80}, {"note", 80}}, kiv::gui::Font{});
    kiv::gui::endDefinition("Rows");
    // The format gets the column counted from 0 and turns NULL into "-". It returns a view into
    // the row, so the row must stay alive while the cell is used.
    const kiv::CellFormat format = [](const kiv::StoredRow& row, unsigned column, std::string&) {
        return row.nulls[column] ? std::string_view("-") : row.fields[column];
    };
    SQL& first = make();
    SQL& second = make();
    ASSERT_TRUE(first.Select("SELECT code, note FROM sql_items ORDER BY code", "items"));
    // Both refusals come first, while the rows are still in the area, so that the count of 3 below
    // proves nothing was taken.
    EXPECT_FALSE(kiv::gridTakeAreaRows(second, "items", "Rows", "Grid", format)) << "another object's area";
    EXPECT_FALSE(kiv::gridTakeAreaRows(first, "other", "Rows", "Grid", format));
    EXPECT_EQ(kiv::gui::gridItemCount("Rows", "Grid"), 0);
    ASSERT_EQ(first.Area("items")->rowCount(), 3u) << "the refused calls took nothing";

    ASSERT_TRUE(kiv::gridTakeAreaRows(first, "ITEMS", "Rows", "Grid", format));
    ASSERT_EQ(kiv::gui::gridItemCount("Rows", "Grid"), 3);
    kiv::WorkArea* area = first.Area("items");
    ASSERT_NE(area, nullptr);
    // The rows have moved into the grid. The area remains open with its columns and no rows, and
    // so stands at its end.
    EXPECT_EQ(area->rowCount(), 0u);
    EXPECT_TRUE(area->eof());
    EXPECT_EQ(area->columnCount(), 2u);
    EXPECT_EQ(first.CloseAreas(), 1);
    // Cells are counted from 1, so row 3, column 2 is the note "c". They are read after the area
    // was closed, which works only if the grid holds the rows itself.
    EXPECT_EQ(kiv::gui::gridCell("Rows", "Grid", 1, 1), "1");
    EXPECT_EQ(kiv::gui::gridCell("Rows", "Grid", 3, 2), "c");
    kiv::gui::close("Rows");
}

// The program's list takes an area's rows over through the area that Area
// gives: the rows leave the area as they were received, NULLs included, and
// the area, left with none, still closes with the object.
TEST_F(SqlTest, AreaGivesItsRowsAwayAndClosesAsBefore)
{
    seedThreeRows();
    // The fourth row has a NULL stock and an empty note, so the test can tell the two apart after
    // the rows have been handed over.
    ASSERT_EQ(db.exec("INSERT INTO sql_items (code, stock, note) VALUES (4, NULL, '')"), 0u);
    SQL& sql = make();
    ASSERT_TRUE(sql.Select("SELECT code, note, stock FROM sql_items ORDER BY code", "items"));
    kiv::WorkArea* area = sql.Area("items");
    ASSERT_NE(area, nullptr);
    area->skip(2); // a cursor anywhere: the rows go as a whole

    // Takes all four rows, including the two the cursor has already passed. The area keeps its
    // columns but nothing to read.
    kiv::PackedRows rows = kiv::sqltab::takeRows(*area);
    EXPECT_EQ(area->rowCount(), 0u);
    EXPECT_TRUE(area->eof());
    EXPECT_EQ(area->fieldText(1), "") << "no view into the rows given away";
    EXPECT_EQ(area->field("code").number().toText(), "0") << "the empty value of its column";
    ASSERT_EQ(area->columnCount(), 3u);
    EXPECT_EQ(area->columnIndex("stock"), 2);
    EXPECT_EQ(kiv::sqltab::takeRows(*area).size(), 0u) << "given away once";

    EXPECT_EQ(sql.CloseAreas(), 1);
    EXPECT_EQ(kiv::sqltab::areaOfAlias("items"), 0);
    EXPECT_EQ(kiv::sqltab::currentArea(), nullptr);

    // The rows outlive the area that received them.
    const struct {
        const char* code;
        const char* note;
        const char* stock; // nullptr: NULL
    } expected[] = {{"1", "a", "10"}, {"2", "b", "20"}, {"3", "c", "30"}, {"4", "", nullptr}};
    ASSERT_EQ(rows.size(), std::size(expected));
    // The hint is passed by reference and carried from one decode to the next while the rows are
    // read in order; it starts at 0.
    std::size_t hint = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        std::string_view fields[3];
        bool nulls[3];
        rows.decode(i, hint, fields, nulls, 3);
        EXPECT_EQ(fields[0], expected[i].code);
        EXPECT_EQ(fields[1], expected[i].note);
        EXPECT_FALSE(nulls[1]) << "an empty text is not NULL";
        // Only the fourth row expects NULL here. The text of the field is compared only when there
        // is one.
        EXPECT_EQ(nulls[2], expected[i].stock == nullptr);
        if (expected[i].stock) {
            EXPECT_EQ(fields[2], expected[i].stock);
        }
    }
}

// A deadlock (which is also how a cluster reports a conflict between two
// nodes' changes) rolls the losing statement back: the server's words stay,
// and a line in the object's language says that nothing was changed.
TEST_F(SqlTest, ADeadlockSaysNothingWasChangedInTheObjectsLanguage)
{
    seedThreeRows();
    kiv::setProcessLanguage("ES");
    SQL& sql = make();
    kivtest::AdminConnection other;
    // Rows by their key, so that each statement locks only its own. The
    // other transaction has changed more rows: the server rolls ours back.
    ASSERT_EQ(other.exec("START TRANSACTION"), 0u);
    // The other transaction changes and locks rows 1 and 3, two rows against our one, which makes
    // ours the cheaper one to roll back.
    ASSERT_EQ(other.exec("UPDATE sql_items SET stock = stock + 1 WHERE id IN (1, 3)"), 0u);
    ASSERT_TRUE(sql.Exec("START TRANSACTION"));
    ASSERT_TRUE(sql.Exec("UPDATE sql_items SET stock = stock + 1 WHERE id = 2"));
    // This statement waits for row 2, which our transaction holds, so it needs a thread of its
    // own. It can finish only once our transaction has been rolled back.
    std::thread waiting([&] { EXPECT_EQ(other.exec("UPDATE sql_items SET stock = stock + 1 WHERE id = 2"), 0u); });
    // Gives the other statement time to reach the server and start waiting. Our request for row 1
    // then closes the circle and must be the one that is refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool ran = sql.Exec("UPDATE sql_items SET stock = stock + 1 WHERE id = 1");
    waiting.join();
    // The other transaction has to commit before db, a third connection, can see its changes.
    EXPECT_EQ(other.exec("COMMIT"), 0u);

    EXPECT_FALSE(ran);
    EXPECT_EQ(sql.nErrorNumber(), static_cast<unsigned>(ER_LOCK_DEADLOCK));
    const std::string note = "\nOtro cambio de las mismas filas lleg\u00f3 antes: no se ha cambiado nada; "
                             "int\u00e9ntelo de nuevo.";
    EXPECT_TRUE(sql.cErrorDesc().ends_with(note)) << sql.cErrorDesc();
    EXPECT_GT(sql.cErrorDesc().size(), note.size()) << "the server's words come first";
    // Every row went up by exactly one: 1 and 3 by the first statement of the other side, 2 by its
    // second. Row 2 would hold 22 if our change had survived.
    EXPECT_EQ(db.query("SELECT code, stock FROM sql_items ORDER BY code"),
              (std::vector<kivtest::Row>{{"1", "11"}, {"2", "21"}, {"3", "31"}}))
        << "ours rolled back, the other's made";
}

// A cluster node that lost its quorum during a change answers with an error
// whose number is a plain commit error and whose words name the primary
// component; the server here gives that answer from a trigger.
TEST_F(SqlTest, ALostQuorumSaysTheServerCannotTakeChangesNowInTheObjectsLanguage)
{
    seedThreeRows();
    const std::string words =
        "Error while appending streaming replication fragment(provider status: Not connected to Primary Component)";
    // The trigger raises the chosen number and words on any update, so an ordinary server answers
    // as the cluster node would.
    ASSERT_EQ(db.exec("CREATE TRIGGER sql_items_quorum BEFORE UPDATE ON sql_items FOR EACH ROW SIGNAL SQLSTATE "
                      "'HY000' SET MYSQL_ERRNO = 1180, MESSAGE_TEXT = '"
                      + words + "'"),
              0u);
    kiv::setProcessLanguage("ES");
    SQL& sql = make();
    EXPECT_FALSE(sql.Exec("UPDATE sql_items SET stock = stock + 1 WHERE id = 1"));
    EXPECT_EQ(sql.nErrorNumber(), 1180u);
    EXPECT_EQ(sql.cErrorDesc(), words + "\nEl servidor no puede aceptar cambios ahora; int\u00e9ntelo m\u00e1s tarde.");
    // Another failure of the same number says nothing of the server's state.
    ASSERT_EQ(db.exec("DROP TRIGGER sql_items_quorum"), 0u);
    ASSERT_EQ(db.exec("CREATE TRIGGER sql_items_other BEFORE UPDATE ON sql_items FOR EACH ROW SIGNAL SQLSTATE "
                      "'HY000' SET MYSQL_ERRNO = 1180, MESSAGE_TEXT = 'Disk full'"),
              0u);
    EXPECT_FALSE(sql.Exec("UPDATE sql_items SET stock = stock + 1 WHERE id = 1"));
    // The number is again 1180, but no line is added under the server's text. The number alone
    // does not decide; the words must name the lost primary component.
    EXPECT_EQ(sql.cErrorDesc(), "Disk full");
}

// A cluster node that is not ready refuses every statement with 1047 (the
// server here gives that answer from a stored function). The line under
// the server's words says what could not be done: a read was not answered,
// a write took no change.
TEST_F(SqlTest, ANodeNotReadySaysWhatItCouldNotDoForWhatWasAsked)
{
    seedThreeRows();
    const std::string words = "WSREP has not yet prepared node for application use";
    // SetUp drops only the table, so a function left behind by an interrupted run has to be
    // removed here.
    ASSERT_EQ(db.exec("DROP FUNCTION IF EXISTS sql_test_not_ready"), 0u);
    ASSERT_EQ(db.exec("CREATE FUNCTION sql_test_not_ready() RETURNS INT BEGIN SIGNAL SQLSTATE '08S01' SET "
                      "MYSQL_ERRNO = 1047, MESSAGE_TEXT = '"
                      + words + "'; RETURN 1; END"),
              0u);
    // An update calls the function through this trigger, so reads and writes can fail with the
    // same number and words.
    ASSERT_EQ(db.exec("CREATE TRIGGER sql_items_not_ready BEFORE UPDATE ON sql_items FOR EACH ROW SET NEW.stock = "
                      "sql_test_not_ready()"),
              0u);
    kiv::setProcessLanguage("ES");
    SQL& sql = make();
    const std::string read = "\nEl servidor no puede responder ahora; int\u00e9ntelo m\u00e1s tarde.";
    const std::string write = "\nEl servidor no puede aceptar cambios ahora; int\u00e9ntelo m\u00e1s tarde.";
    ColumnMap raised;
    raised.set("stock", "@ stock + 1");
    const struct {
        const char* what;
        std::function<bool()> run;
        // A reference to one of the two texts above, which live until the end of the test and so
        // outlast the table of cases.
        const std::string& note;
    } cases[] = {
        {"Select", [&] { return sql.Select("SELECT sql_test_not_ready() AS n", "ready"); }, read},
        {"Exec of a read", [&] { return sql.Exec("\n select sql_test_not_ready()"); }, read},
        {"Exec of a write", [&] { return sql.Exec("UPDATE sql_items SET stock = 1 WHERE id = 1"); }, write},
        {"Update", [&] { return sql.Update("sql_items", "id = 2", raised); }, write},
    };
    // The read given to Exec starts with a line break and a blank and is in lower case, and it
    // must still be recognised as a read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(sql.nErrorNumber(), static_cast<unsigned>(ER_UNKNOWN_COM_ERROR));
        EXPECT_EQ(sql.cErrorDesc(), words + c.note);
    }
    EXPECT_EQ(db.exec("DROP FUNCTION sql_test_not_ready"), 0u);
}

TEST_F(SqlTest, ErrorNumberIsTheServersForEachKindOfFailure)
{
    seedThreeRows();
    // The unique key makes the insert of code 2, already seeded, fail as a duplicate.
    ASSERT_EQ(db.exec("ALTER TABLE sql_items ADD UNIQUE (code)"), 0u);
    SQL& sql = make();
    struct Case {
        const char* name;
        std::function<bool()> run;
        unsigned number;
    };
    // The order matters for the second case: it follows a syntax error, so a number of 0 there
    // shows that success clears the old one. The last case has 0 as well, because the failure is
    // found by the class and no server is asked.
    const Case cases[] = {
        {"syntax", [&] { return sql.Exec("SELEC 1"); }, ER_PARSE_ERROR},
        {"success clears it", [&] { return sql.Exec("SELECT 1"); }, 0},
        {"duplicate key",
         [&] {
             ColumnMap columns;
             columns.set("code", Value::number(2));
             return sql.Insert(Value("sql_items"), Value(columns));
         },
         ER_DUP_ENTRY},
        {"no such table", [&] { return sql.Select("SELECT * FROM no_such_table", "none"); }, ER_NO_SUCH_TABLE},
        {"class's own error", [&] { return sql.Insert(Value(1), Value(ColumnMap())); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A number of 0 does not always mean success: the class's own error must return false in
        // spite of it, hence the exception by name.
        EXPECT_EQ(c.run(), c.number == 0 && std::string(c.name) != "class's own error");
        EXPECT_EQ(sql.nErrorNumber(), c.number);
    }
    SQL& refused = make(false);
    EXPECT_FALSE(connectTo(refused, "wrong password"));
    EXPECT_EQ(refused.nErrorNumber(), ER_ACCESS_DENIED_ERROR);
}

TEST_F(SqlTest, ClosingTheMainWindowClosesTheWorkAreasOfEveryObject)
{
    SQL& first = make();
    SQL& second = make();
    ASSERT_TRUE(first.Select("SELECT 1 AS one", "first_area"));
    ASSERT_TRUE(second.Select("SELECT 2 AS two", "second_area"));

    // The close is scheduled before activate, because activate runs the event loop and returns
    // only when the main window has closed.
    QTimer::singleShot(20, [] { kiv::gui::close("Main"); });
    kiv::gui::activate("Main");

    // Neither object was asked to close anything; closing the main window alone ended the areas of
    // both.
    EXPECT_EQ(kiv::sqltab::areaOfAlias("first_area"), 0);
    EXPECT_EQ(kiv::sqltab::areaOfAlias("second_area"), 0);
    EXPECT_EQ(kiv::sqltab::currentArea(), nullptr);
    // With no area of theirs open, the connections close at once.
    first.Disconnect();
    second.Disconnect();
    EXPECT_FALSE(kiv::sqltab::isConnected(1));
    EXPECT_FALSE(kiv::sqltab::isConnected(2));
}

TEST_F(SqlTest, DestroyedObjectFailsSafely)
{
    SQL& sql = make();
    sql.lTrace = true;
    sql.cNoQuoteChar = "#";
    // Leaves an error behind, so that the checks after Destroy show it was cleared.
    ASSERT_FALSE(sql.Exec("SELEC 1"));
    sql.Destroy();
    EXPECT_FALSE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
    // Properties set by the caller survive Destroy; only the error state is reset.
    EXPECT_EQ(sql.cNoQuoteChar, "#");
    EXPECT_EQ(sql.cMsgLang, "EN");

    std::filesystem::remove("trace.log");
    // Messages are switched on so that a progress window would reach the recorder below.
    sql.lShowMsgs = true;
    ShowRecorder recorder(messageWindow());
    {
        kivtest::ModalAnswerer none;
        EXPECT_FALSE(connectTo(sql));
        EXPECT_FALSE(sql.Exec("INSERT INTO sql_items (code) VALUES (1)"));
        EXPECT_FALSE(sql.Exec());
        EXPECT_FALSE(sql.Select("SELECT 1", "gone"));
        EXPECT_FALSE(sql.Insert("sql_items", one("code", Value::number(1))));
        // Wrong arguments are not reported either: on a destroyed object the call just returns
        // false, and the error state stays clear.
        EXPECT_FALSE(sql.Insert(Value(), Value()));
        EXPECT_FALSE(sql.Update("sql_items", "", one("code", Value::number(1))));
        EXPECT_FALSE(sql.Delete("sql_items", "1"));
        EXPECT_EQ(sql.AffectedRows(), 0u);
        EXPECT_EQ(sql.CloseAreas(), 0);
        sql.Disconnect();
        sql.Destroy();
    }
    EXPECT_FALSE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
    EXPECT_TRUE(recorder.events.empty());
    // No statement was traced although tracing is still on, so the calls ended before anything was
    // sent.
    EXPECT_EQ(traceFile(), kNoTrace);
    EXPECT_EQ(kiv::sqltab::areaOfAlias("gone"), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sql_items"), "0");
}

// An object that goes out of scope without Destroy (a library user forgot
// it, or an exception passed) ends what Destroy ends: its work area is
// closed and its connection is no longer open in the driver.
TEST_F(SqlTest, AnObjectLeftWithoutDestroyClosesItsAreaAndConnection)
{
    int connection = 0;
    {
        // Made here and not through make, whose objects live until TearDown and are destroyed
        // there. This one must end with the inner block.
        SQL sql;
        sql.New();
        sql.lShowMsgs = false;
        ASSERT_TRUE(connectTo(sql));
        ASSERT_TRUE(sql.Select("SELECT 1 AS one", "forgotten"));
        // The number is kept outside the block, since the object can no longer be asked once it is
        // gone.
        connection = kiv::sqltab::currentConnection();
        ASSERT_TRUE(kiv::sqltab::isConnected(connection));
        ASSERT_NE(kiv::sqltab::areaOfAlias("forgotten"), 0);
    }
    EXPECT_EQ(kiv::sqltab::areaOfAlias("forgotten"), 0);
    EXPECT_FALSE(kiv::sqltab::isConnected(connection));
}

} // namespace
