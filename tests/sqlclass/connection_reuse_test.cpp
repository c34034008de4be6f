// Connections taken again by the next object: as a new login would find them,
// never one the server closed or whose statement was stopped, and never one
// of other settings or of a server that sets up each session itself.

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

} // namespace
