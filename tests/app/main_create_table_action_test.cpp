// Creating the test table from the main window.

#include "app.h"
#include "app_test_support.h"

#include "support/modal.h"

#include <gtest/gtest.h>

namespace {

// Drives the main window's CREATE_TABLE action through its message boxes and checks the result on
// the server itself. The fixture's own admin connection puts a one-row table in place before each
// test and afterwards reads what the action left, so the checks don't rely on what the application
// reports. In each test the answers are queued first, then the click runs the action, and the
// boxes seen are compared last. The column `marker` exists only in the fixture's table, so reading
// it back as 1 proves that the old table survived.
class CreateTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::startUpOnce();
        db_ = std::make_unique<kivtest::AdminConnection>();
        ASSERT_EQ(db_->exec("DROP TABLE IF EXISTS kivtest"), 0u);
        ASSERT_EQ(db_->exec("CREATE TABLE kivtest (marker INT)"), 0u);
        ASSERT_EQ(db_->exec("INSERT INTO kivtest VALUES (1)"), 0u);
    }
    void TearDown() override
    {
        // googletest runs TearDown even after a failed ASSERT, so a server taken down by one test
        // doesn't stay down for the next.
        apptest::bringServerBack();
        apptest::useTestServer();
    }

    // Rows come in ordinal order, so comparing the vectors checks the order of the columns as well
    // as their definitions.
    std::vector<kivtest::Row> columns()
    {
        return db_->query("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY, EXTRA "
                          "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                          "AND TABLE_NAME = 'kivtest' ORDER BY ORDINAL_POSITION");
    }

    std::unique_ptr<kivtest::AdminConnection> db_;
};

TEST_F(CreateTableTest, AnswerNoSendsNothing)
{
    for (const std::string& database : {kivtest::TestServer::database(), std::string()}) {
        SCOPED_TRACE("database '" + database + "'");
        kiv::app::connectionSettings().database = database;
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("No");
        apptest::click("Main", "CREATE_TABLE");
        // A fatal check, since indexing an empty list below would be undefined.
        ASSERT_EQ(answerer.seen().size(), 1u);
        EXPECT_EQ(answerer.seen()[0].title, "Confirm");
        // The question as it stands, then what would be lost.
        EXPECT_EQ(answerer.seen()[0].text.toStdString(), "Create table 'kivtest' on database '" + database
                                                             + "'?\n\nSe borrar\u00e1n la tabla y todas sus filas.");
        EXPECT_EQ(answerer.seen()[0].icon, "question");
        EXPECT_EQ(answerer.seen()[0].buttons, (QStringList{"Sí", "No"}));
    }
    EXPECT_EQ(db_->scalar("SELECT marker FROM kivtest"), "1") << "the old table must still be there";
    apptest::expectNothingOpen();
}

TEST_F(CreateTableTest, CreatesTheTableTwiceInARow)
{
    // Compared as text with what information_schema returns, so display widths such as the 20 in
    // bigint(20) count too.
    const std::vector<kivtest::Row> expected{
        {"id", "bigint(20) unsigned", "NO", "PRI", "auto_increment"},
        {"code", "int(10) unsigned", "YES", "UNI", ""},
        {"description", "char(128)", "YES", "", ""},
        {"location", "char(128)", "YES", "", ""},
        {"stock", "bigint(20) unsigned", "YES", "", ""},
        {"price", "decimal(16,2) unsigned", "YES", "", ""},
    };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("Sí").thenBox("Aceptar");
        apptest::click("Main", "CREATE_TABLE");
        ASSERT_EQ(answerer.seen().size(), 2u);
        apptest::expectDone(answerer.seen()[1]);
        EXPECT_EQ(columns(), expected);
        // Run 1 must lose the fixture's row, run 2 the row with code 5 inserted at the end of run
        // 1.
        EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM kivtest"), "0");
        apptest::expectNothingOpen();
        // A row of the first run is gone after the second.
        ASSERT_EQ(db_->exec("INSERT INTO kivtest (code) VALUES (5)"), 0u);
    }
}

TEST_F(CreateTableTest, ServerDownIsReportedByTheClassOnly)
{
    ASSERT_TRUE(apptest::takeServerDown()) << "no route to the test server's socket";
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("Sí").thenBox("Aceptar");
    apptest::click("Main", "CREATE_TABLE");
    ASSERT_EQ(answerer.seen().size(), 2u);
    apptest::expectSqlError(answerer.seen()[1]);
    // The admin connection still has to work here, while the application's is cut off.
    EXPECT_EQ(db_->scalar("SELECT marker FROM kivtest"), "1");
    apptest::expectNothingOpen();
}

TEST_F(CreateTableTest, AFailedCreateIsReportedAndEndsTheAction)
{
    // kivtest as a view: the DROP passes it by with a note, the CREATE fails
    // since the name is taken.
    ASSERT_EQ(db_->exec("DROP TABLE kivtest"), 0u);
    ASSERT_EQ(db_->exec("CREATE VIEW kivtest AS SELECT 1 AS marker"), 0u);
    {
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("Sí").thenBox("Aceptar");
        apptest::click("Main", "CREATE_TABLE");
        // The question and one error: a success box after the failed CREATE would make three.
        ASSERT_EQ(answerer.seen().size(), 2u);
        apptest::expectSqlError(answerer.seen()[1]);
    }
    EXPECT_EQ(db_->scalar("SELECT TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                          "AND TABLE_NAME = 'kivtest'"),
              "VIEW");
    apptest::expectNothingOpen();
    // SetUp's DROP TABLE IF EXISTS doesn't remove a view, so one left here would make the next
    // CREATE TABLE fail.
    EXPECT_EQ(db_->exec("DROP VIEW kivtest"), 0u);
}

} // namespace
