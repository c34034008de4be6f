// Connections taken again by the next object: as a new login would find them,
// never one the server closed or whose statement was stopped, and never one
// of other settings or of a server that sets up each session itself. Taking
// one has the outcome a new login would have at that moment, side by side.

#include "kivsql/sql.h"

#include "kivsql/gui_kit.h"
#include "kivsql/work_area.h"
#include "sqltab/sqltab.h"
#include "support/main_window.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <mysqld_error.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using kiv::ColumnMap;
using kiv::SQL;
using kiv::Value;
using kivtest::TestServer;

class ConnectionReuseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kivtest::defineMainWindowOnce(); }

    void SetUp() override
    {
        db_ = std::make_unique<kivtest::AdminConnection>();
        ASSERT_EQ(db_->exec("DROP TABLE IF EXISTS reuse_items"), 0u);
        ASSERT_EQ(db_->exec("CREATE TABLE reuse_items (code INT PRIMARY KEY, note VARCHAR(40))"), 0u);
    }

    void TearDown() override
    {
        for (SQL& sql : objects_)
            if (!sql.isDestroyed())
                sql.Destroy();
        SQL::SetWaitLimit(std::chrono::seconds(30));
    }

    // A new quiet object, connected to the test server with `database`.
    SQL& connected(const std::string& database = TestServer::database())
    {
        SQL& sql = objects_.emplace_back();
        sql.New();
        sql.lShowMsgs = false;
        EXPECT_TRUE(sql.Connect(TestServer::server(), TestServer::user(), TestServer::password(), database))
            << sql.cErrorDesc();
        return sql;
    }

    // The one value a query of the object gives.
    static std::string scalar(SQL& sql, const std::string& query)
    {
        if (!sql.Select(query, "one")) {
            ADD_FAILURE() << query << ": " << sql.cErrorDesc();
            return "<failed>";
        }
        kiv::sqltab::WorkArea* area = kiv::sqltab::currentArea();
        const std::string value = area && !area->eof() ? std::string(area->fieldText(0)) : "<no row>";
        sql.CloseAreas();
        return value;
    }

    static std::string connectionId(SQL& sql) { return scalar(sql, "SELECT CONNECTION_ID()"); }

    // Whether the server still lists the connection.
    bool listed(const std::string& id)
    {
        kivtest::AdminConnection root(true);
        return root.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id) != "0";
    }

    std::unique_ptr<kivtest::AdminConnection> db_;
    std::deque<SQL> objects_;
};

// Whatever one object leaves in its session is gone when the next object
// takes the connection, as it would be on a new one.
TEST_F(ConnectionReuseTest, NothingOfOneSessionIsLeftForTheNextObject)
{
    struct LeftBehind {
        const char* name;
        std::vector<std::string> leave;
        std::function<void(SQL& next)> check;
    };
    const std::vector<LeftBehind> cases = {
        {"a user variable", {"SET @left = 1"}, [](SQL& next) { EXPECT_EQ(scalar(next, "SELECT @left IS NULL"), "1"); }},
        {"a temporary table",
         {"CREATE TEMPORARY TABLE left_behind (x INT)"},
         [](SQL& next) {
             EXPECT_FALSE(next.Exec("SELECT * FROM left_behind"));
             EXPECT_EQ(next.nErrorNumber(), static_cast<unsigned>(ER_NO_SUCH_TABLE));
         }},
        // The session's mode decides how a backslash is written: the next
        // object, as its first statement, writes it for the mode the session
        // has now (not the one it had before the reset).
        {"the session's sql_mode",
         {"SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES'"},
         [this](SQL& next) {
             ColumnMap row;
             row.set("code", Value::number(1));
             row.set("note", Value(std::string("C:\\new\\'quoted'")));
             EXPECT_TRUE(next.Insert(Value("reuse_items"), Value(row))) << next.cErrorDesc();
             EXPECT_EQ(db_->scalar("SELECT note FROM reuse_items WHERE code = 1"), "C:\\new\\'quoted'");
             EXPECT_EQ(scalar(next, "SELECT @@SESSION.sql_mode = @@GLOBAL.sql_mode"), "1");
         }},
        {"an open transaction",
         {"START TRANSACTION", "INSERT INTO reuse_items VALUES (2, 'uncommitted')"},
         [this](SQL& next) {
             EXPECT_EQ(scalar(next, "SELECT @@in_transaction"), "0");
             EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM reuse_items WHERE code = 2"), "0");
         }},
        {"a table lock",
         {"LOCK TABLES reuse_items WRITE"},
         [this](SQL&) {
             ASSERT_EQ(db_->exec("SET SESSION lock_wait_timeout = 5"), 0u);
             EXPECT_EQ(db_->exec("INSERT INTO reuse_items VALUES (3, 'not locked out')"), 0u);
         }},
        {"another default database",
         {"USE information_schema"},
         [](SQL& next) { EXPECT_EQ(scalar(next, "SELECT DATABASE()"), TestServer::database()); }},
    };
    for (const LeftBehind& c : cases) {
        SCOPED_TRACE(c.name);
        SQL& first = connected();
        const std::string id = connectionId(first);
        for (const std::string& statement : c.leave)
            ASSERT_TRUE(first.Exec(statement)) << statement << ": " << first.cErrorDesc();
        first.Destroy();
        SQL& next = connected();
        c.check(next);
        EXPECT_EQ(connectionId(next), id) << "the connection was taken again";
        next.Destroy();
    }
}

// The server ended the idle connection (a KILL, its wait_timeout, a
// restart): the next object connects anew, and its first action succeeds.
TEST_F(ConnectionReuseTest, AConnectionTheServerEndedWhileIdleIsReplaced)
{
    struct Ending {
        const char* name;
        std::function<void(const std::string& id)> end;
    };
    const std::vector<Ending> endings = {
        {"killed",
         [](const std::string& id) {
             kivtest::AdminConnection root(true);
             EXPECT_EQ(root.exec("KILL CONNECTION " + id), 0u);
         }},
        {"the server restarted",
         [this](const std::string&) {
             db_.reset();
             ASSERT_TRUE(TestServer::stop());
             ASSERT_TRUE(TestServer::start());
             db_ = std::make_unique<kivtest::AdminConnection>();
         }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        SQL& first = connected();
        const std::string id = connectionId(first);
        first.Destroy();
        ending.end(id);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (listed(id) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));

        SQL& next = connected();
        EXPECT_NE(connectionId(next), id);
        ColumnMap row;
        row.set("code", Value::number(10));
        row.set("note", Value(std::string(ending.name)));
        EXPECT_TRUE(next.Insert(Value("reuse_items"), Value(row))) << next.cErrorDesc();
        EXPECT_FALSE(next.lError());
        next.Destroy();
        ASSERT_EQ(db_->exec("DELETE FROM reuse_items"), 0u);
    }
}

// A statement stopped at the wait limit leaves its connection unusable; it
// is closed, not handed to the next object.
TEST_F(ConnectionReuseTest, AConnectionWhoseStatementWasStoppedIsNotTakenAgain)
{
    SQL& first = connected();
    const std::string id = connectionId(first);
    SQL::SetWaitLimit(std::chrono::milliseconds(500));
    EXPECT_FALSE(first.Exec("SELECT SLEEP(5)"));
    SQL::SetWaitLimit(std::chrono::seconds(30));
    first.Destroy();
    SQL& next = connected();
    EXPECT_NE(connectionId(next), id);
    EXPECT_EQ(scalar(next, "SELECT 1"), "1");
}

// Only a connect with the same settings takes a connection; a server whose
// init_connect sets up each new session (which it would not do again for a
// reset one) gets a new connection each time.
TEST_F(ConnectionReuseTest, OtherSettingsAndServersThatSetUpSessionsGetNewConnections)
{
    SQL& first = connected();
    const std::string id = connectionId(first);
    first.Destroy();
    SQL& other = connected("information_schema");
    EXPECT_NE(connectionId(other), id) << "another database";
    other.Destroy();
    SQL& same = connected();
    EXPECT_EQ(connectionId(same), id) << "the first settings again";
    same.Destroy();

    kivtest::AdminConnection root(true);
    const std::string saved = root.scalar("SELECT @@GLOBAL.init_connect").value_or("");
    ASSERT_EQ(root.exec("SET GLOBAL init_connect = 'SET @set_up = 1'"), 0u);
    SQL& setUp = connected("");
    const std::string setUpId = connectionId(setUp);
    EXPECT_EQ(scalar(setUp, "SELECT @set_up"), "1");
    setUp.Destroy();
    SQL& again = connected("");
    EXPECT_NE(connectionId(again), setUpId);
    EXPECT_EQ(scalar(again, "SELECT @set_up"), "1");
    again.Destroy();
    EXPECT_EQ(root.exec("SET GLOBAL init_connect = '" + saved + "'"), 0u);
}

// What an object that connects as `user` gets: the connect's refusal (its
// error number), else the probe's one value or its error number.
struct Outcome {
    unsigned refusal = 0;
    std::string probe;
    std::string connectionId;
    bool operator==(const Outcome& other) const { return refusal == other.refusal && probe == other.probe; }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << "{refused " << outcome.refusal << ", probe \"" << outcome.probe << "\"}";
}

// Every way an account, its roles, its database or the server's set-up of a
// new session can differ between the moment a connection was handed back and
// the next connect. The object that takes the kept connection and a new
// login right after it (nothing kept) must come out the same, and the new
// login as the server says.
TEST_F(ConnectionReuseTest, TakingAKeptConnectionHasTheOutcomeOfANewLoginAtThatMoment)
{
    static constexpr const char* kUser = "kiv_relogin";
    static constexpr const char* kPassword = "relogin-pw-1";
    const std::string account = std::string("'") + kUser + "'@'localhost'";
    struct Case {
        const char* what;
        std::vector<std::string> serverBefore; // as root, before the first object connects
        std::vector<std::string> firstLeaves;  // the first object's own statements
        std::vector<std::string> change;       // as root, once the first object closed
        std::string probe;                     // the one value the next object reads
        unsigned newLoginRefusal;              // what the server says to a new login
        bool takenAgain;                       // the next object gets the first one's connection
        std::vector<std::string> undo;         // as root, afterwards
    };
    const std::string table = TestServer::database() + ".reuse_items";
    const std::vector<Case> cases = {
        {"the user dropped", {}, {}, {"DROP USER " + account}, "SELECT 1", ER_ACCESS_DENIED_ERROR, false, {}},
        {"the account locked",
         {},
         {},
         {"ALTER USER " + account + " ACCOUNT LOCK"},
         "SELECT 1",
         ER_ACCOUNT_HAS_BEEN_LOCKED,
         false,
         {}},
        {"a new password",
         {},
         {},
         {"ALTER USER " + account + " IDENTIFIED BY 'relogin-pw-2'"},
         "SELECT 1",
         ER_ACCESS_DENIED_ERROR,
         false,
         {}},
        // The server lets the login in, to change the password and nothing
        // else.
        {"the password expired", {}, {}, {"ALTER USER " + account + " PASSWORD EXPIRE"}, "SELECT 1", 0, false, {}},
        {"the database's privileges revoked",
         {},
         {},
         {"REVOKE ALL ON " + TestServer::database() + ".* FROM " + account},
         "SELECT 1",
         ER_DBACCESS_DENIED_ERROR,
         false,
         {}},
        {"a role set by the first object",
         {},
         {"SET ROLE kiv_relogin_admin"},
         {},
         "SELECT CONCAT(IFNULL(CURRENT_ROLE(), 'none'), ' ', (SELECT COUNT(*) > 0 FROM mysql.user))",
         0,
         true,
         {}},
        {"the default role dropped by the first object",
         {},
         {"SET ROLE NONE"},
         {},
         "SELECT IFNULL(CURRENT_ROLE(), 'none')",
         0,
         true,
         {}},
        {"another database, its change not tracked",
         {"SET GLOBAL session_track_schema = OFF"},
         {"USE information_schema"},
         {},
         "SELECT DATABASE()",
         0,
         true,
         {"SET GLOBAL session_track_schema = ON"}},
        {"init_connect set while the connection was kept",
         {},
         {},
         {"SET GLOBAL init_connect = 'SET @set_up = 7'"},
         "SELECT IFNULL(@set_up, 'not set up')",
         0,
         false,
         {"SET GLOBAL init_connect = ''"}},
        // The server ends a new login whose init_connect fails.
        {"a failing init_connect set while the connection was kept",
         {},
         {},
         {"SET GLOBAL init_connect = 'SELECT no_such_column FROM no_such_table'"},
         "SELECT 1",
         0,
         false,
         {"SET GLOBAL init_connect = ''"}},
    };

    kivtest::AdminConnection root(true);
    const auto asRoot = [&](const std::vector<std::string>& statements) {
        for (const std::string& statement : statements)
            EXPECT_EQ(root.exec(statement), 0u) << statement;
    };
    const auto outcome = [&](SQL& sql, const std::string& probe) {
        Outcome result;
        sql.New();
        sql.lShowMsgs = false;
        if (!sql.Connect(TestServer::server(), kUser, kPassword, TestServer::database())) {
            result.refusal = sql.nErrorNumber();
            return result;
        }
        const auto read = [&](const std::string& query) {
            if (!sql.Select(query, "one"))
                return "error " + std::to_string(sql.nErrorNumber());
            kiv::sqltab::WorkArea* area = kiv::sqltab::currentArea();
            std::string value = area && !area->eof() ? std::string(area->fieldText(0)) : "<no row>";
            sql.CloseAreas();
            return value;
        };
        result.probe = read(probe);
        result.connectionId = read("SELECT CONNECTION_ID()");
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asRoot({"DROP USER IF EXISTS " + account, "DROP ROLE IF EXISTS kiv_relogin_admin",
                "DROP ROLE IF EXISTS kiv_relogin_reader",
                "CREATE USER " + account + " IDENTIFIED BY '" + kPassword + "'",
                "GRANT ALL ON " + TestServer::database() + ".* TO " + account, "CREATE ROLE kiv_relogin_reader",
                "CREATE ROLE kiv_relogin_admin", "GRANT SELECT ON mysql.user TO kiv_relogin_admin",
                "GRANT kiv_relogin_reader TO " + account, "GRANT kiv_relogin_admin TO " + account,
                "SET DEFAULT ROLE kiv_relogin_reader FOR " + account});
        asRoot(c.serverBefore);
        kiv::sqltab::closeIdleConnections();

        SQL& first = objects_.emplace_back();
        const Outcome before = outcome(first, c.probe);
        ASSERT_EQ(before.refusal, 0u);
        for (const std::string& statement : c.firstLeaves)
            EXPECT_TRUE(first.Exec(statement)) << statement << ": " << first.cErrorDesc();
        first.Destroy();
        asRoot(c.change);

        SQL& kept = objects_.emplace_back();
        const Outcome fromKept = outcome(kept, c.probe);
        if (!kept.isDestroyed())
            kept.Destroy();
        EXPECT_EQ(fromKept.connectionId == before.connectionId, c.takenAgain)
            << "the kept connection was " << (c.takenAgain ? "not " : "") << "taken";
        kiv::sqltab::closeIdleConnections();
        SQL& fresh = objects_.emplace_back();
        const Outcome fromNewLogin = outcome(fresh, c.probe);
        if (!fresh.isDestroyed())
            fresh.Destroy();
        kiv::sqltab::closeIdleConnections();

        EXPECT_EQ(fromNewLogin.refusal, c.newLoginRefusal);
        EXPECT_EQ(fromKept, fromNewLogin);
        asRoot(c.undo);
    }
    asRoot({"DROP USER IF EXISTS " + account, "DROP ROLE IF EXISTS kiv_relogin_admin",
            "DROP ROLE IF EXISTS kiv_relogin_reader"});
}

} // namespace
