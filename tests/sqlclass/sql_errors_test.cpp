// The SQL class's error convention: the result, the error state and the box of
// each failing operation, and the checks of its arguments.

#include "sql_test_support.h"

namespace {

// The fixture, its helpers and the names they use.
using namespace sqltest;

// One row of the table below. The test calls run first and description after it, since some
// descriptions are read from the driver's record of the failure that run has just caused.
struct ErrorCase {
    const char* name;
    // False only where the operation under test is the connecting itself; the other rows start
    // from an object that is already connected, including those that close the connection inside
    // run.
    bool connectFirst;
    std::function<bool(SQL&)> run;
    // The expected description, asked after the operation ran.
    std::function<std::string()> description;
    // True for the argument checks, which refuse the call before a statement is sent: the test
    // then also demands that no trace was written and that the table still has its one row. False
    // leaves both unchecked.
    bool sendsNothing;
};

// Each name becomes part of a test name, so it must be unique and made of letters, digits and
// underscores.
const ErrorCase kErrors[] = {
    {"connectWrongPassword", false, [](SQL& s) { return connectTo(s, "wrong-password"); },
     [] { return std::string("Connection Error!"); }, false},
    {"execRejected", true, [](SQL& s) { return s.Exec("SELEC 1"); },
     [] {
         // Checked here because the driver's last error is still that of the Exec just run; a
         // further statement through the driver would replace it.
         EXPECT_EQ(kiv::sqltab::lastErrorNumber(), ER_PARSE_ERROR);
         return kiv::sqltab::lastErrorText();
     },
     false},
    {"execOnClosedConnection", true,
     [](SQL& s) {
         // Disconnect clears the error state, so the failure the test sees can only come from the
         // statement that follows.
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

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. A failing case is then printed by its name instead of as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// The parameter pairs a row of kErrors with the value given to lShowMsgs, so each failure is run
// once with its box and once without.
class SqlErrorTest : public SqlTest, public ::testing::WithParamInterface<std::tuple<ErrorCase, bool>> {};

TEST_P(SqlErrorTest, ReportsThroughResultStateAndBox)
{
    const auto& [c, showMsgs] = GetParam();
    // The row gives the later count something to lose or gain: a count of 1 shows that neither a
    // Delete nor an Insert got through.
    ASSERT_EQ(db.exec("INSERT INTO sql_items (code, stock) VALUES (1, 5)"), 0u);
    SQL& sql = make(c.connectFirst);
    // With the trace on, a missing trace file is evidence that nothing was sent; with it off, it
    // would prove nothing.
    sql.lTrace = true;
    sql.lShowMsgs = showMsgs;

    std::vector<BoxSeen> boxes;
    // Starts as true so that the check below passes only if run really returned false.
    bool result = true;
    {
        kivtest::ModalAnswerer answerer;
        if (showMsgs)
            answerer.then(recordBox(boxes));
        result = c.run(sql);
    }
    EXPECT_FALSE(result);
    EXPECT_TRUE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), c.description());
    EXPECT_FALSE(kiv::gui::isVisible(kWindow));
    if (showMsgs) {
        // An assertion that ends the test, because the lines below read boxes[0].
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].box.title.toStdString(), "SQL ERROR");
        // A failed Connect adds the client library's reason on a line of its own.
        const std::string detail = sql.cErrorDetail().empty() ? "" : "\n" + sql.cErrorDetail();
        EXPECT_EQ(boxes[0].box.text.toStdString(), sql.cErrorDesc() + detail);
        EXPECT_EQ(boxes[0].box.icon, "warning");
        EXPECT_FALSE(boxes[0].windowVisible) << "the message window is hidden before the box";
    }
    if (c.sendsNothing) {
        EXPECT_EQ(traceFile(), kNoTrace);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sql_items"), "1");
    }
}

// Combine crosses every row with false and true; the row execRejected, for example, gives the
// tests execRejected_Quiet and execRejected_Shown.
INSTANTIATE_TEST_SUITE_P(SqlOperations, SqlErrorTest,
                         ::testing::Combine(::testing::ValuesIn(kErrors), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "_Shown" : "_Quiet");
                         });

TEST_F(SqlTest, ArgumentChecksRunInOrderAndKeepTheBuiltStatement)
{
    SQL& sql = make();
    sql.lTrace = true;
    // Succeeds and leaves its condition, "code = 1", in the object; the last part of this test
    // depends on that.
    ASSERT_TRUE(sql.Update("sql_items", "code = 1", one("stock", Value::number(2))));

    // Every argument wrong: the first check decides.
    EXPECT_FALSE(sql.Update(Value(), Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "UPDATE cTable Param Type Error");
    // With a text as the table the first check passes, so the condition is the next argument to be
    // refused.
    EXPECT_FALSE(sql.Update("t", Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "UPDATE cWhere Param Type Error");
    EXPECT_FALSE(sql.Insert(Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "INSERT cTable Param Type Error");
    EXPECT_FALSE(sql.Delete(Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "DELETE cTable Param Type Error");

    // None of them touched the condition of the Update.
    std::filesystem::remove("trace.log");
    // Exec without an argument runs what the object still holds. That is the bare condition, which
    // the server rejects as a statement, but the trace shows the text that was sent.
    EXPECT_FALSE(sql.Exec());
    EXPECT_EQ(traceFile(), "WHERE code = 1");

    // Update resets the state only through its columns: with none, an
    // earlier failure stands and nothing is sent.
    ASSERT_FALSE(sql.Insert(Value(), Value()));
    std::filesystem::remove("trace.log");
    EXPECT_FALSE(sql.Update("sql_items", "code = 1", ColumnMap()));
    // The words are still those of the Insert, although the call that has just failed was an
    // Update.
    EXPECT_EQ(sql.cErrorDesc(), "INSERT cTable Param Type Error");
    EXPECT_EQ(traceFile(), kNoTrace);
}

TEST_F(SqlTest, ColumnOfUnwritableKindStopsTheStatementAndItsPiecesWaitInTheBuffer)
{
    SQL& sql = make();
    sql.lTrace = true;
    ColumnMap columns;
    // The unwritable value sits between two good ones: code is already built when flag fails, and
    // stock is never reached.
    columns.set("code", Value::number(4)).set("flag", Value()).set("stock", Value::number(1));
    EXPECT_FALSE(sql.Insert("sql_items", columns));
    EXPECT_EQ(sql.cErrorDesc(), "INSERT/UPDATE Column Data Type Error");
    EXPECT_EQ(traceFile(), kNoTrace);
    // Columns before the failing one stay until an Exec runs them: here the
    // code piece, whose last comma Exec removes.
    EXPECT_TRUE(sql.Exec()) << sql.cErrorDesc();
    // The piece was built as "code = 4," and the blank at the end stands where the comma was.
    EXPECT_EQ(traceFile(), "INSERT INTO sql_items SET code = 4 ");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sql_items WHERE code = 4 AND flag IS NULL"), "1");
}

TEST_F(SqlTest, AffectedRowsAfterUpdateOfThreeRowsClearsTheErrorState)
{
    seedThreeRows();
    SQL& sql = make();
    // The seeded stocks are 10, 20 and 30, so all three rows match the condition, and all three
    // really change when set to 0.
    ASSERT_TRUE(sql.Update("sql_items", "stock >= 10", one("stock", Value::number(0))));
    // An argument failure does not reach the driver, so its record still
    // holds the Update's count.
    ASSERT_FALSE(sql.Insert(Value(), Value()));
    // Makes sure there is an error state to clear; without it the last two checks would prove
    // nothing about AffectedRows.
    ASSERT_TRUE(sql.lError());
    EXPECT_EQ(sql.AffectedRows(), 3u);
    EXPECT_FALSE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
}

TEST_F(SqlTest, DisconnectClearsTheErrorStateAndKeepsTheHandleNumber)
{
    SQL& sql = make();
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
    // Longer than the next statement on purpose: if the trace were overwritten in place, the end
    // of this text would remain after "SELEC 2".
    ASSERT_TRUE(sql.Exec("SELECT 'a much longer statement than the next one'"));
    EXPECT_FALSE(sql.Exec("SELEC 2"));
    EXPECT_EQ(traceFile(), "SELEC 2");
    EXPECT_FALSE(sql.Select("SELEC 3", "traced"));
    EXPECT_EQ(traceFile(), "SELEC 3");
    sql.lTrace = false;
    ASSERT_TRUE(sql.Exec("SELECT 4"));
    // Turning the trace off stops the writing but leaves the file as it was, so the last traced
    // statement is still there.
    EXPECT_EQ(traceFile(), "SELEC 3");
}

TEST_F(SqlTest, TraceWriteFailureIsSilent)
{
    // A directory with the trace's name makes opening the file for writing fail.
    std::filesystem::create_directory("trace.log");
    SQL& sql = make();
    sql.lTrace = true;
    EXPECT_TRUE(sql.Exec("SELECT 1"));
    EXPECT_FALSE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
    // Removes the empty directory, which would otherwise block the trace of later tests run in the
    // same place. The checks above are EXPECTs, so a failed one still lets this line run.
    std::filesystem::remove("trace.log");
}

} // namespace
