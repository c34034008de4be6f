// Destroy and the object's end: what it closes, what a destroyed object still
// does, and the failures that end an object's connection.

#include "sql_test_support.h"

namespace {

// The fixture, its helpers and the names they use.
using namespace sqltest;

bool connectionGone(kivtest::AdminConnection& db, const std::string& id)
{
    // The server drops a closed connection's thread a moment after the client quits.
    for (int i = 0; i < 100; ++i) {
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
    const std::string id(kiv::sqltab::currentArea()->fieldText(0));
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
    kiv::WorkArea* area = first.Area("MINE");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area, kiv::sqltab::currentArea()) << "the area Select made current";
    EXPECT_EQ(area->field("one").number().toText(), "1");
    EXPECT_EQ(second.Area("mine"), nullptr) << "another object's area";
    EXPECT_EQ(first.Area("other"), nullptr);

    first.CloseAreas();
    EXPECT_EQ(first.Area("mine"), nullptr) << "closed";
    ASSERT_TRUE(second.Select("SELECT 2 AS two", "mine"));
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
    kiv::gui::defineGrid("Rows", "Grid", {0, 0, 280, 180}, {{"code", 80}, {"note", 80}}, kiv::gui::Font{});
    kiv::gui::endDefinition("Rows");
    const kiv::CellFormat format = [](const kiv::StoredRow& row, unsigned column, std::string&) {
        return row.nulls[column] ? std::string_view("-") : row.fields[column];
    };
    SQL& first = make();
    SQL& second = make();
    ASSERT_TRUE(first.Select("SELECT code, note FROM sql_items ORDER BY code", "items"));
    EXPECT_FALSE(kiv::gridTakeAreaRows(second, "items", "Rows", "Grid", format)) << "another object's area";
    EXPECT_FALSE(kiv::gridTakeAreaRows(first, "other", "Rows", "Grid", format));
    EXPECT_EQ(kiv::gui::gridItemCount("Rows", "Grid"), 0);
    ASSERT_EQ(first.Area("items")->rowCount(), 3u) << "the refused calls took nothing";

    ASSERT_TRUE(kiv::gridTakeAreaRows(first, "ITEMS", "Rows", "Grid", format));
    ASSERT_EQ(kiv::gui::gridItemCount("Rows", "Grid"), 3);
    kiv::WorkArea* area = first.Area("items");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->rowCount(), 0u);
    EXPECT_TRUE(area->eof());
    EXPECT_EQ(area->columnCount(), 2u);
    EXPECT_EQ(first.CloseAreas(), 1);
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
    ASSERT_EQ(db.exec("INSERT INTO sql_items (code, stock, note) VALUES (4, NULL, '')"), 0u);
    SQL& sql = make();
    ASSERT_TRUE(sql.Select("SELECT code, note, stock FROM sql_items ORDER BY code", "items"));
    kiv::WorkArea* area = sql.Area("items");
    ASSERT_NE(area, nullptr);
    area->skip(2); // a cursor anywhere: the rows go as a whole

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
    std::size_t hint = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        std::string_view fields[3];
        bool nulls[3];
        rows.decode(i, hint, fields, nulls, 3);
        EXPECT_EQ(fields[0], expected[i].code);
        EXPECT_EQ(fields[1], expected[i].note);
        EXPECT_FALSE(nulls[1]) << "an empty text is not NULL";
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
    ASSERT_EQ(other.exec("UPDATE sql_items SET stock = stock + 1 WHERE id IN (1, 3)"), 0u);
    ASSERT_TRUE(sql.Exec("START TRANSACTION"));
    ASSERT_TRUE(sql.Exec("UPDATE sql_items SET stock = stock + 1 WHERE id = 2"));
    std::thread waiting([&] { EXPECT_EQ(other.exec("UPDATE sql_items SET stock = stock + 1 WHERE id = 2"), 0u); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool ran = sql.Exec("UPDATE sql_items SET stock = stock + 1 WHERE id = 1");
    waiting.join();
    EXPECT_EQ(other.exec("COMMIT"), 0u);

    EXPECT_FALSE(ran);
    EXPECT_EQ(sql.nErrorNumber(), static_cast<unsigned>(ER_LOCK_DEADLOCK));
    const std::string note = "\nOtro cambio de las mismas filas lleg\u00f3 antes: no se ha cambiado nada; "
                             "int\u00e9ntelo de nuevo.";
    EXPECT_TRUE(sql.cErrorDesc().ends_with(note)) << sql.cErrorDesc();
    EXPECT_GT(sql.cErrorDesc().size(), note.size()) << "the server's words come first";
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
    ASSERT_EQ(db.exec("DROP FUNCTION IF EXISTS sql_test_not_ready"), 0u);
    ASSERT_EQ(db.exec("CREATE FUNCTION sql_test_not_ready() RETURNS INT BEGIN SIGNAL SQLSTATE '08S01' SET "
                      "MYSQL_ERRNO = 1047, MESSAGE_TEXT = '"
                      + words + "'; RETURN 1; END"),
              0u);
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
        const std::string& note;
    } cases[] = {
        {"Select", [&] { return sql.Select("SELECT sql_test_not_ready() AS n", "ready"); }, read},
        {"Exec of a read", [&] { return sql.Exec("\n select sql_test_not_ready()"); }, read},
        {"Exec of a write", [&] { return sql.Exec("UPDATE sql_items SET stock = 1 WHERE id = 1"); }, write},
        {"Update", [&] { return sql.Update("sql_items", "id = 2", raised); }, write},
    };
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
    ASSERT_EQ(db.exec("ALTER TABLE sql_items ADD UNIQUE (code)"), 0u);
    SQL& sql = make();
    struct Case {
        const char* name;
        std::function<bool()> run;
        unsigned number;
    };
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

    QTimer::singleShot(20, [] { kiv::gui::close("Main"); });
    kiv::gui::activate("Main");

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
    ASSERT_FALSE(sql.Exec("SELEC 1"));
    sql.Destroy();
    EXPECT_FALSE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "");
    EXPECT_EQ(sql.cNoQuoteChar, "#");
    EXPECT_EQ(sql.cMsgLang, "EN");

    std::filesystem::remove("trace.log");
    sql.lShowMsgs = true;
    ShowRecorder recorder(messageWindow());
    {
        kivtest::ModalAnswerer none;
        EXPECT_FALSE(connectTo(sql));
        EXPECT_FALSE(sql.Exec("INSERT INTO sql_items (code) VALUES (1)"));
        EXPECT_FALSE(sql.Exec());
        EXPECT_FALSE(sql.Select("SELECT 1", "gone"));
        EXPECT_FALSE(sql.Insert("sql_items", one("code", Value::number(1))));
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
        SQL sql;
        sql.New();
        sql.lShowMsgs = false;
        ASSERT_TRUE(connectTo(sql));
        ASSERT_TRUE(sql.Select("SELECT 1 AS one", "forgotten"));
        connection = kiv::sqltab::currentConnection();
        ASSERT_TRUE(kiv::sqltab::isConnected(connection));
        ASSERT_NE(kiv::sqltab::areaOfAlias("forgotten"), 0);
    }
    EXPECT_EQ(kiv::sqltab::areaOfAlias("forgotten"), 0);
    EXPECT_FALSE(kiv::sqltab::isConnected(connection));
}

} // namespace
