// Servers that are set up oddly or behave badly: a session mode that differs
// from the login's, a server that asks for local files, one that stops
// answering or holds a lock for good, and settings that the client library
// would cut short.

#include "app.h"
#include "app_test_support.h"
#include "reliability_support.h"
#include "stock_window.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "kivsql/sql.h"
#include "sqltab/sqltab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kivtest::TestServer;

// The values stand in the order code, description, location, stock, price.
// HostileServerTest::SetUp inserts these rows before each test, and the first test inserts them
// again for each of its texts.
const std::vector<std::string> kRows = {"(1, 'Nut', 'B2', 10, 0.25)", "(2, 'Gear', 'C3', 1, 9.99)",
                                        "(3, 'Bolt', 'A1', 5, 1.50)"};
// The same rows as a query returns them, every value as text. Both lists must change together,
// since the locked table test compares the table with this one to show that nothing was written.
const std::vector<kivtest::Row> kStored = {
    {"1", "Nut", "B2", "10", "0.25"}, {"2", "Gear", "C3", "1", "9.99"}, {"3", "Bolt", "A1", "5", "1.50"}};

// An SQL object that reports only through its result and error state.
struct QuietSql {
    kiv::SQL sql;
    QuietSql()
    {
        sql.New();
        sql.lShowMsgs = false;
    }
    // Runs also when a failed ASSERT leaves the test early, so each New has its Destroy.
    ~QuietSql() { sql.Destroy(); }
    // Without arguments this logs in as the program's ordinary test user; the test of NUL bytes
    // passes its own user, password and database. A failed login shows as false, with the details
    // left in the SQL object.
    bool connect(const std::string& user = TestServer::user(), const std::string& password = TestServer::password(),
                 const std::string& database = TestServer::database())
    {
        return sql.Connect(TestServer::server(), user, password, database);
    }
    kiv::SQL* operator->() { return &sql; }
};

// Each test starts with the three rows of kRows and an administrator's connection beside the
// program's own, for what an ordinary user may not do, such as setting global variables, creating
// users and killing connections.
class HostileServerTest : public apptest::StockTest {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        root_ = std::make_unique<kivtest::AdminConnection>(true);
        insert(kRows);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown after a failed ASSERT too, so the short wait limits some tests
        // set do not reach the tests that follow.
        kiv::sqltab::setWaitLimit(savedLimit_);
        root_.reset();
        apptest::StockTest::TearDown();
    }

    std::unique_ptr<kivtest::AdminConnection> root_;
    // Read when the fixture is constructed, thus before the test body can change the limit.
    std::chrono::milliseconds savedLimit_ = kiv::sqltab::waitLimit();
};

// The server's global sql_mode and an init_connect that sets the session's
// mode to another, restored at the end. The program's user has no SUPER, so
// init_connect runs for it.
class SessionModeAfterLogin {
public:
    SessionModeAfterLogin(kivtest::AdminConnection& root, const std::string& globalMode, const std::string& sessionMode)
        : root_(root)
    {
        savedMode_ = root.scalar("SELECT @@GLOBAL.sql_mode").value_or("");
        savedInit_ = root.scalar("SELECT @@GLOBAL.init_connect").value_or("");
        // A new global mode counts only for sessions opened later; those already open keep theirs.
        // The tests therefore connect after creating this object.
        EXPECT_EQ(root.exec("SET GLOBAL sql_mode = '" + globalMode + "'"), 0u);
        // The mode's quotes are doubled because they stand inside a quoted text. For
        // STRICT_TRANS_TABLES the server stores SET SESSION sql_mode = 'STRICT_TRANS_TABLES', and
        // runs that at each login of a user without SUPER.
        EXPECT_EQ(root.exec("SET GLOBAL init_connect = 'SET SESSION sql_mode = ''" + sessionMode + "'''"), 0u);
    }
    ~SessionModeAfterLogin()
    {
        root_.exec("SET GLOBAL init_connect = '" + savedInit_ + "'");
        root_.exec("SET GLOBAL sql_mode = '" + savedMode_ + "'");
    }
    // A copy would restore the server's settings when it is destroyed, while the first object
    // still needs them.
    SessionModeAfterLogin(const SessionModeAfterLogin&) = delete;
    SessionModeAfterLogin& operator=(const SessionModeAfterLogin&) = delete;

private:
    // Held by reference and used again in the destructor, so the connection must outlive this
    // object. The tests pass the fixture's root_ and keep the object local.
    kivtest::AdminConnection& root_;
    std::string savedMode_;
    std::string savedInit_;
};

TEST_F(HostileServerTest, TextsAreQuotedForTheSessionsModeNotTheLogins)
{
    struct Direction {
        const char* name;
        const char* global;
        const char* session;
    };
    // Both directions are needed because each wrong choice fails differently. Where the session
    // reads backslashes as escapes, C:\x must be sent as C:\\x; where it does not, that doubling
    // would store two backslashes.
    const Direction directions[] = {
        {"global NO_BACKSLASH_ESCAPES, session default", "NO_BACKSLASH_ESCAPES", "STRICT_TRANS_TABLES"},
        {"global default, session NO_BACKSLASH_ESCAPES", "STRICT_TRANS_TABLES",
         "STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES"},
    };
    struct Texts {
        const char* name;
        const char* description;
        const char* location;
    };
    const Texts texts[] = {
        {"a backslash", "C:\\x", "A\\1"},
        {"a trailing backslash", "ends in \\", "x\\"},
        // With the wrong mode the backslash swallows the location's closing
        // quote and the description's text becomes SQL: every price 0.
        {"an injection", ", price = 0 #", "x\\"},
    };
    for (const Direction& direction : directions) {
        SCOPED_TRACE(direction.name);
        // Lives for one direction only, so its destructor puts the server's settings back before
        // the next direction saves and changes them.
        SessionModeAfterLogin mode(*root_, direction.global, direction.session);
        for (const Texts& text : texts) {
            SCOPED_TRACE(text.name);
            // Each text starts from the same three rows; without this, the row with code 4 from
            // the previous text would still be there.
            kivtest::recreateStockTable(*db_);
            insert(kRows);
            {
                // A fresh connection, and the UPDATE as its first statement.
                QuietSql sql;
                ASSERT_TRUE(sql.connect());
                kiv::ColumnMap columns;
                columns.set("description", kiv::Value(text.description));
                columns.set("location", kiv::Value(text.location));
                // The stored code reads back as 1, and the condition's "0001" is expected to match
                // it, so exactly the first row changes.
                EXPECT_TRUE(sql->Update(kiv::Value("kivtest"), kiv::Value("code = \"0001\""), kiv::Value(columns)))
                    << sql->cErrorDesc();
            }
            {
                // A second connection, so that the INSERT too is the first statement its session
                // gets and cannot profit from anything the UPDATE learned about the mode.
                QuietSql sql;
                ASSERT_TRUE(sql.connect());
                kiv::ColumnMap columns;
                columns.set("code", kiv::Value(kiv::Decimal::fromInteger(4)));
                columns.set("description", kiv::Value(text.description));
                columns.set("location", kiv::Value(text.location));
                EXPECT_TRUE(sql->Insert(kiv::Value("kivtest"), kiv::Value(columns))) << sql->cErrorDesc();
            }
            // Reads all rows, not just the written ones, because a text that escaped its quotes
            // would show in the others, for example as a price of 0. The price of row 4 is NULL
            // since the INSERT does not name that column.
            EXPECT_EQ(db_->query("SELECT code, description, location, price FROM kivtest ORDER BY code"),
                      (std::vector<kivtest::Row>{{"1", text.description, text.location, "0.25"},
                                                 {"2", "Gear", "C3", "9.99"},
                                                 {"3", "Bolt", "A1", "1.50"},
                                                 {"4", text.description, text.location, std::nullopt}}));
        }
    }
}

TEST_F(HostileServerTest, EscapedConditionTextFollowsTheSessionsModeToo)
{
    SessionModeAfterLogin mode(*root_, "NO_BACKSLASH_ESCAPES", "STRICT_TRANS_TABLES");
    // The code must become a text column to hold the quotes and the backslash of the next
    // statement.
    ASSERT_EQ(db_->exec("ALTER TABLE kivtest MODIFY code VARCHAR(64)"), 0u);
    // After C++ and SQL have each taken their escapes, the row holds a\" OR "1"="1. Put into a
    // condition with the backslash left single, the backslash would use up the escape meant for
    // the quote, and the text would end early.
    ASSERT_EQ(db_->exec("UPDATE kivtest SET code = 'a\\\\\" OR \"1\"=\"1' WHERE code = '1'"), 0u);
    const std::string code = db_->scalar("SELECT code FROM kivtest WHERE id = 1").value_or("");
    ASSERT_EQ(code, "a\\\" OR \"1\"=\"1");
    QuietSql sql;
    ASSERT_TRUE(sql.connect());
    ASSERT_TRUE(sql->Delete(kiv::Value("kivtest"), kiv::Value("code = \"" + sql->EscapeText(code, '"') + "\"")))
        << sql->cErrorDesc();
    // Exactly one row: a condition that had turned into OR "1"="1" would have deleted all three.
    EXPECT_EQ(sql->AffectedRows(), 1u);
    EXPECT_EQ(db_->query("SELECT code FROM kivtest ORDER BY id"), (std::vector<kivtest::Row>{{"2"}, {"3"}}));
}

TEST_F(HostileServerTest, ExecFailsWhenTheConnectionIsLostWhileTheRowsArrive)
{
    QuietSql sql;
    ASSERT_TRUE(sql.connect());
    // The connection asks for its own id, since the kill has to hit this session and no other.
    ASSERT_TRUE(sql->Select("SELECT CONNECTION_ID() AS id", "conn_id"));
    const std::string id = kiv::sqltab::currentArea()->field("id").number().toText();
    sql->CloseAreas();

    // Rows of a kilobyte, a millisecond apart: the first ones arrive at once,
    // the last ones seconds later, long after the kill.
    std::thread killer([id] {
        std::this_thread::sleep_for(1s);
        kivtest::AdminConnection root(true);
        root.exec("KILL CONNECTION " + id);
    });
    // The table seq_1_to_3000 comes from MariaDB's sequence engine. With 3000 rows at a
    // millisecond or more each, the query lasts at least three seconds, so the kill after one
    // second falls among the rows.
    const bool ran = sql->Exec("SELECT seq, REPEAT('x', 1000), SLEEP(0.001) FROM seq_1_to_3000");
    // Joined before any check, as destroying a std::thread that is still joinable ends the whole
    // process.
    killer.join();

    // Rows had already arrived by then, yet the result must be a failure, or a part of the rows
    // would pass for the whole.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(sql->lError());
    EXPECT_FALSE(sql->cErrorDesc().empty());
    EXPECT_NE(kiv::sqltab::lastErrorNumber(), 0u);
}

TEST_F(HostileServerTest, TheServerCannotPullALocalFile)
{
    // A tab between the values and a line end after them is what LOAD DATA expects by default, so
    // the file would load as one row if it were sent, and the count below would be 1.
    apptest::writeFile("secret.txt", "1\tstolen\n");
    ASSERT_EQ(db_->exec("DROP TABLE IF EXISTS leak"), 0u);
    ASSERT_EQ(db_->exec("CREATE TABLE leak (n INT, text VARCHAR(64))"), 0u);
    const std::string path = scratch_->path() + "/secret.txt";

    QuietSql sql;
    ASSERT_TRUE(sql.connect());
    EXPECT_FALSE(sql->Exec("LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE leak"));
    EXPECT_TRUE(sql->lError());
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM leak"), "0");
    // The connection still works for what it is meant for.
    EXPECT_TRUE(sql->Exec("UPDATE kivtest SET stock = 11 WHERE code = 1")) << sql->cErrorDesc();
    EXPECT_EQ(db_->exec("DROP TABLE leak"), 0u);
}

TEST_F(HostileServerTest, ASettingWithANulByteNeverConnectsAsSomeoneElse)
{
    // OR REPLACE also copes with a user left behind by a run that stopped before the DROP USER at
    // the end.
    ASSERT_EQ(root_->exec("CREATE OR REPLACE USER 'kivnul'@'localhost' IDENTIFIED BY 'pw'"), 0u);
    ASSERT_EQ(root_->exec("GRANT ALL ON " + TestServer::database() + ".* TO 'kivnul'@'localhost'"), 0u);
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        std::string database;
    };
    // Each case spoils one setting and keeps the other two valid. The s suffix keeps the zero byte
    // and what follows it; cut at the zero, "kivnul\0garbage" would be kivnul, and the login would
    // succeed.
    const Case cases[] = {
        {"user", "kivnul\0garbage"s, "pw", TestServer::database()},
        {"password", "kivnul", "pw\0zzz"s, TestServer::database()},
        {"database", "kivnul", "pw", TestServer::database() + "\0x"s},
    };
    {
        QuietSql control;
        // Without this control the refusals below would prove little, as a user that cannot log in
        // at all would give the same result.
        ASSERT_TRUE(control.connect("kivnul", "pw")) << "the user itself can log in";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuietSql sql;
        EXPECT_FALSE(sql.connect(c.user, c.password, c.database));
        EXPECT_TRUE(sql->lError());
        EXPECT_EQ(sql->cErrorDesc(), "Error de Conexi\u00f3n");
    }
    EXPECT_EQ(root_->exec("DROP USER 'kivnul'@'localhost'"), 0u);
}

// Another client holds the table with LOCK TABLES ... WRITE, which makes the
// program's statement wait for as long as the server's lock wait allows (a
// year by default).
TEST_F(HostileServerTest, ALockedTableEndsTheActionAfterTheWaitLimitAndLeavesNothingRunning)
{
    // The window is opened and the row selected before the lock is taken, because reading the list
    // would have to wait for the lock as well.
    openStockWindow();
    kiv::app::stock::selectRow(2);
    kiv::SQL::SetWaitLimit(1500ms);
    kivtest::AdminConnection locker(true);
    ASSERT_EQ(locker.exec("USE " + TestServer::database()), 0u);
    ASSERT_EQ(locker.exec("LOCK TABLES kivtest WRITE"), 0u);

    // What could be seen while the program waited.
    bool timerRan = false;
    bool progressVisible = false;
    QString progressText;
    // Fires at 700 ms, well inside the wait of 1500 ms, and only if the event loop is served while
    // the click below has not yet returned. It notes what it sees, and the checks follow after the
    // wait.
    QTimer::singleShot(700, [&] {
        timerRan = true;
        progressVisible = kiv::gui::isVisible("_KIV_BRIXSQL_");
        if (auto* label = qobject_cast<QLabel*>(apptest::control("_KIV_BRIXSQL_", "Message")))
            progressText = label->text();
    });
    reltest::QuickAnswers answers;
    // Only the description is typed; the empty entries leave their fields as shown. One changed
    // field is enough for Modify to send an UPDATE.
    answers.thenFill({QStringLiteral("Changed"), {}, {}, {}}).thenBox("Aceptar");
    const auto started = std::chrono::steady_clock::now();
    apptest::click(apptest::kStock, "MODIFY");
    const auto waited = std::chrono::steady_clock::now() - started;

    ASSERT_EQ(answers.seen().size(), 1u);
    apptest::expectSqlError(answers.seen()[0]);
    EXPECT_EQ(answers.seen()[0].text,
              QString::fromUtf8("El servidor no ha respondido en 1,5 s; se ha detenido la sentencia en el servidor.\n"
                                "El cambio puede haberse hecho o no: mire la lista antes de volver a intentarlo."));
    // A generous bound for slow machines, still far below the server's own lock wait.
    EXPECT_LT(waited, 20s);
    EXPECT_TRUE(timerRan) << "the windows were not served while the program waited";
    EXPECT_TRUE(progressVisible);
    EXPECT_EQ(progressText, QStringLiteral("SQL: Procesando..."));

    // Nothing of the program's is left on the server, so releasing the lock
    // lets nothing through. The connection that stopped the statements may
    // still be finishing its last answer, or quitting, for a moment.
    const std::string running = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '"
                                + TestServer::user() + "' AND COMMAND <> 'Sleep'";
    // Polls up to 40 times, 25 ms apart, so for about a second at most, and stops as soon as no
    // statement of the program's user is running.
    for (int i = 0; i < 40 && root_->scalar(running) != "0"; ++i)
        std::this_thread::sleep_for(25ms);
    EXPECT_EQ(root_->scalar(running), "0");
    ASSERT_EQ(locker.exec("UNLOCK TABLES"), 0u);
    // Gives a statement that had survived on the server time to run once the lock is gone; it
    // would then show as a difference from kStored.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(apptest::tableRows(*db_), kStored);
    apptest::expectNothingOpen();
}

// The server's process stopped (SIGSTOP): nothing answers, not even a new
// connection, so the statement cannot be stopped there.
TEST_F(HostileServerTest, AStoppedServerEndsTheWaitAndSaysTheStatementMayStillRun)
{
    const char* dataDir = std::getenv("KIVTEST_DATADIR");
    if (!dataDir)
        GTEST_SKIP() << "the test server's process is not known here (run through scripts/test.sh)";
    std::ifstream pidFile(std::string(dataDir) + "/mariadbd.pid");
    pid_t pid = 0;
    // A pid of zero or less must not reach kill, which would then signal a whole group of
    // processes instead of the server.
    if (!(pidFile >> pid) || pid <= 0)
        GTEST_SKIP() << "no pid file for the test server";

    kiv::sqltab::setWaitLimit(1s);
    QuietSql sql;
    // The login has to come before the stop, so that it is the UPDATE that meets the silent
    // server.
    ASSERT_TRUE(sql.connect());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // From SIGSTOP to SIGCONT results are only collected. An ASSERT failing in between would leave
    // the test with the server still stopped, and every later test would hang or fail.
    const auto started = std::chrono::steady_clock::now();
    const bool ran = sql->Exec("UPDATE kivtest SET stock = 99 WHERE code = 3");
    const auto waited = std::chrono::steady_clock::now() - started;
    QuietSql another;
    const bool connected = another.connect();
    ::kill(pid, SIGCONT);

    EXPECT_FALSE(ran);
    // Unlike with the locked table, the message cannot say that the statement was stopped. The
    // stock of row 3 is not checked, since the UPDATE may or may not run once the server
    // continues.
    EXPECT_EQ(sql->cErrorDesc(), "El servidor no ha respondido en 1 s y no se ha podido cancelar la sentencia: "
                                 "puede ejecutarse todav\u00eda cuando el servidor vuelva a responder.\n"
                                 "El cambio puede haberse hecho o no: mire la lista antes de volver a intentarlo.");
    EXPECT_LT(waited, 20s);
    EXPECT_FALSE(connected);
    EXPECT_EQ(another->cErrorDesc(), "Error de Conexi\u00f3n");
}

} // namespace
