// The list refresh: what the grid shows of the table.

#include "app.h"
#include "app_test_support.h"

#include "support/modal.h"

#include <gtest/gtest.h>

namespace {

using Rows = apptest::GridRows;

class RefreshTest : public apptest::StockTest {};

TEST_F(RefreshTest, ListsTheTableByCodeWithItsTexts)
{
    insert({
        "(42, '  Bolt  ', ' A1', 5, 1.5)",
        "(7, 'Nut', 'B2\\t', 0, 3)",
        "(3, '\\tWasher', 'C3', 12345, 12.5)",
        "(9999, 'Last', '', 18446744073709551615, 99999999999999.99)",
    });
    openStockWindow();
    const Rows expected{
        {"0003", "Washer", "C3", "12345", "12.50"},
        {"0007", "Nut", "B2\t", "0", "3.00"},
        {"0042", "Bolt", "A1", "5", "1.50"},
        {"9999", "Last", "", "18446744073709551615", "99999999999999.99"},
    };
    EXPECT_EQ(apptest::gridRows(), expected);
    EXPECT_EQ(apptest::gridSelection(), 0) << "the refresh leaves the choice of a row to its caller";
    apptest::expectNothingOpen();
}

TEST_F(RefreshTest, ShowsNullsAsEmptyCellsAndLongCodesWhole)
{
    insert({
        "(NULL, 'no code', 'X', 1, 1)",
        "(5, NULL, NULL, NULL, NULL)",
        "(12345, 'long code', 'Y', 2, 2)",
        "(0, 'zero', 'Z', 3, 3)",
    });
    openStockWindow();
    const Rows expected{
        {"", "no code", "X", "1", "1.00"},
        {"0000", "zero", "Z", "3", "3.00"},
        {"0005", "", "", "", ""},
        {"12345", "long code", "Y", "2", "2.00"},
    };
    EXPECT_EQ(apptest::gridRows(), expected);
}

TEST_F(RefreshTest, RefillsInsteadOfAppending)
{
    insert({"(1, 'a', 'b', 1, 1)"});
    openStockWindow();
    kiv::app::TEST_UPDATE_ACTION();
    EXPECT_EQ(apptest::gridRows().size(), 1u);
}

TEST_F(RefreshTest, AFailedSelectEmptiesTheGridAndClosesEverything)
{
    insert({"(1, 'a', 'b', 1, 1)"});
    openStockWindow();
    ASSERT_EQ(apptest::gridRows().size(), 1u);
    ASSERT_EQ(db_->exec("DROP TABLE kivtest"), 0u);
    {
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("Aceptar");
        apptest::click("Test", "UPDATE");
        ASSERT_EQ(answerer.seen().size(), 1u);
        apptest::expectSqlError(answerer.seen()[0]);
    }
    EXPECT_EQ(apptest::gridRows().size(), 0u);
    apptest::expectNothingOpen();
}

TEST_F(RefreshTest, ServerDownReportsAndUpdateListsAgainOnceItIsBack)
{
    insert({"(1, 'a', 'b', 1, 1)", "(2, 'c', 'd', 2, 2)"});
    openStockWindow();
    ASSERT_TRUE(apptest::takeServerDown()) << "no route to the test server's socket";
    {
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("Aceptar");
        apptest::click("Test", "UPDATE");
        ASSERT_EQ(answerer.seen().size(), 1u);
        apptest::expectSqlError(answerer.seen()[0]);
    }
    EXPECT_EQ(apptest::gridRows().size(), 0u);
    apptest::expectNothingOpen();

    ASSERT_TRUE(apptest::bringServerBack());
    apptest::click("Test", "UPDATE");
    EXPECT_EQ(apptest::gridRows().size(), 2u);
    EXPECT_EQ(apptest::gridSelection(), 2);
}

} // namespace
