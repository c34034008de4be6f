// Work areas: opened by Select under an alias, read, handed to a grid, closed
// by the object that opened them.

#include "sql_test_support.h"

namespace {

// The fixture, its helpers and the names they use.
using namespace sqltest;

// An empty result still counts as success. Select returns true, and the area is open with eof()
// already true, so a caller learns whether there are rows from eof() and not from Select.
TEST_F(SqlTest, EmptyResultOpensAnAreaAtItsEnd)
{
    SQL& sql = make();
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
    // The column was selected as note and is read here as NOTE: the lookup of a field does not
    // depend on case.
    EXPECT_EQ(area->field("NOTE"), Value("a"));
}

TEST_F(SqlTest, AliasInUseFailsAfterTheQueryReachedTheServer)
{
    for (const char* language : {"EN", "ES"}) {
        SCOPED_TRACE(language);
        kiv::setProcessLanguage(language);
        SQL& sql = make();
        ASSERT_TRUE(sql.Select("SELECT 1 AS one", "twice"));
        // The assignment to @probe leaves a trace in the session, so a later Select on the same
        // object can tell a query that ran from one turned down beforehand.
        EXPECT_FALSE(sql.Select("SELECT @probe := 42 AS v", "twice"));
        EXPECT_TRUE(sql.lError());
        const std::string inUse = std::string(language) == "ES" ? "Alias actualmente en uso" : "Alias already in use";
        EXPECT_EQ(sql.cErrorDesc(), inUse);
        EXPECT_EQ(SqlTestAccess::workAreas(sql), std::vector<std::string>{"twice"});
        // The refused query ran all the same: its session variable is set.
        ASSERT_TRUE(sql.Select("SELECT @probe AS v", "probe"));
        EXPECT_EQ(kiv::sqltab::currentArea()->fieldText(0), "42");
        EXPECT_EQ(sql.CloseAreas(), 2);
        // Ends this language's object before the next one is made. It stays in the fixture's list
        // and TearDown calls Destroy on it again, so a second Destroy has to be harmless.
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
    // Closing an area leaves its alias in the list, so the second Select adds a duplicate. The
    // next CloseAreas still returns 1, because it counts areas closed and not names listed.
    EXPECT_EQ(SqlTestAccess::workAreas(sql), (std::vector<std::string>{"counted", "counted"}));
    EXPECT_EQ(sql.CloseAreas(), 1);

    // Only the name counts: an area that other code opened under a listed alias is closed too.
    kiv::sqltab::openQuery("SELECT 3", "counted", 0);
    EXPECT_EQ(sql.CloseAreas(), 1);
    EXPECT_EQ(kiv::sqltab::areaOfAlias("counted"), 0);
}

TEST_F(SqlTest, CloseAreasKeepsTheCurrentAreaOfOtherCode)
{
    SQL& sql = make();
    ASSERT_TRUE(sql.Select("SELECT 1", "mine"));
    kiv::sqltab::openQuery("SELECT 2", "theirs", 0);
    const int theirs = kiv::sqltab::currentAreaNumber();
    // The area of the other code is current when the object closes its own, and must still be
    // current afterwards. Its alias was never listed, so the test closes it itself.
    EXPECT_EQ(sql.CloseAreas(), 1);
    EXPECT_EQ(kiv::sqltab::currentAreaNumber(), theirs);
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
    // Read through the fixture's own connection: the UPDATE changed the three seeded rows although
    // Select returned false and opened no area.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sql_items WHERE stock = 99"), "3");
}

} // namespace
