// The list refresh: what the grid shows of the table.

#include "app.h"
#include "app_test_support.h"

#include "support/modal.h"

#include <gtest/gtest.h>

namespace {

using Rows = apptest::GridRows;

// insert(), openStockWindow() and db_ come from StockTest. The subclass adds nothing to them and
// just gives these tests a suite name of their own.
class RefreshTest : public apptest::StockTest {};

TEST_F(RefreshTest, ListsTheTableByCodeWithItsTexts)
{
    // The codes go in as 42, 7, 3, 9999 and some texts carry blanks or tabs, so the expected list
    // fails if either the ordering or the trimming is lost.
    insert({
        "(42, '  Bolt  ', ' A1', 5, 1.5)",
        "(7, 'Nut', 'B2\\t', 0, 3)",
        "(3, '\\tWasher', 'C3', 12345, 12.5)",
        "(9999, 'Last', '', 18446744073709551615, 99999999999999.99)",
    });
    openStockWindow();
    // Codes are filled to four digits, 3 to "0003", and prices show two decimals, 1.5 as "1.50".
    // The tab before Washer goes while the tab after B2 stays: leading white space is dropped, but
    // at the end just blanks are.
    const Rows expected{
        {"0003", "Washer", "C3", "12345", "12.50"},
        {"0007", "Nut", "B2\t", "0", "3.00"},
        {"0042", "Bolt", "A1", "5", "1.50"},
        {"9999", "Last", "", "18446744073709551615", "99999999999999.99"},
    };
    EXPECT_EQ(apptest::gridRows(), expected);
    // 0 means that no row is chosen. The tests that click "Update" see the number of the last row
    // instead.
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
    // A NULL code sorts before 0 and leaves its cell empty, while a stored 0 shows as "0000". The
    // five digits of 12345 stay whole, unlike Decimal::zeroFilled(), which gives "****" when the
    // width is too small.
    const Rows expected{
        {"", "no code", "X", "1", "1.00"},
        {"0000", "zero", "Z", "3", "3.00"},
        {"0005", "", "", "", ""},
        {"12345", "long code", "Y", "2", "2.00"},
    };
    EXPECT_EQ(apptest::gridRows(), expected);
}

// Another program may have changed the table's columns: every cell still
// shows what its value is, whether or not the server's text can be shown as
// it came.
TEST_F(RefreshTest, ColumnsOfOtherTypesShowTheirValues)
{
    // The expected rows follow the codes as numbers, so -12345 comes before -5. The sign counts
    // towards the four places, which makes -5 "-005", and codes with decimals such as 7.50 get no
    // zeros in front. A zero date shows as an empty cell and -0.00 loses its sign.
    const struct {
        const char* columns;
        std::vector<std::string> tuples;
        const char* change; // after the rows are in; nullptr for none
        Rows expected;
    } cases[] = {
        {"code INT(4) UNSIGNED ZEROFILL, description TEXT, location DATE, stock INT, price FLOAT",
         {"(42, '  long text  ', '2024-01-05', -7, 1.5)", "(12345, 'x', '0000-00-00', 0, -0.25)",
          "(7, NULL, NULL, 123, 100)"},
         nullptr,
         {{"0007", "", "", "123", "100"},
          {"0042", "long text", "2024-01-05", "-7", "1.5"},
          {"12345", "x", "", "0", "-0.25"}}},
        {"code INT, description VARCHAR(10), location CHAR(3), stock DECIMAL(10,2), price DOUBLE(10,3)",
         {"(-5, 'a\\t', ' b', -0.5, 2.5)", "(-12345, '', 'c', 0, -1)", "(0, 'z', 'd', 12.34, 0.05)",
          "(99999, 'y', 'e', -0.00, 1e6)"},
         nullptr,
         {{"-12345", "", "c", "0.00", "-1.000"},
          {"-005", "a\t", "b", "-0.50", "2.500"},
          {"0000", "z", "d", "12.34", "0.050"},
          {"99999", "y", "e", "0.00", "1000000.000"}}},
        {"code DECIMAL(6,2), description CHAR(5), location CHAR(1), stock BIGINT UNSIGNED, price DECIMAL(38,0)",
         {"(7.5, 'q', 'l', 18446744073709551615, 12345678901234567890123456789012345678)", "(12.49, 'r', 'l', 1, 0)"},
         "ALTER TABLE kivtest DROP COLUMN location",
         {{"7.50", "q", "", "18446744073709551615", "12345678901234567890123456789012345678"},
          {"12.49", "r", "", "1", "0"}}},
    };
    // The window opens once, on the fixture's table. The loop then swaps the table underneath it,
    // so a refresh must find out the columns anew instead of relying on those seen at opening.
    openStockWindow();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.columns);
        ASSERT_EQ(db_->exec("DROP TABLE kivtest"), 0u);
        ASSERT_EQ(
            db_->exec(std::string("CREATE TABLE kivtest (id INT AUTO_INCREMENT PRIMARY KEY, ") + test.columns + ")"),
            0u);
        insert(test.tuples);
        // The change has to wait until the rows are in, because the tuples still hold a value for
        // the column it drops. In the third case location is gone by the time of the refresh and
        // its cells come out empty.
        if (test.change) {
            ASSERT_EQ(db_->exec(test.change), 0u);
        }
        kiv::app::TEST_UPDATE_ACTION();
        EXPECT_EQ(apptest::gridRows(), test.expected);
        apptest::expectNothingOpen();
    }
}

// Numbers that a Value cannot carry as plain digits, in any column: the list
// still shows every row, such a cell as the server wrote it, and "Update"
// ends normally instead of in the fatal-error path.
TEST_F(RefreshTest, NumbersBeyondTheValueShowAsTheServerWroteThem)
{
    // Sixty digits fit the DECIMAL(65,0) column but not a Decimal, which ends at 38 digits.
    const std::string sixtyDigits = "123456789012345678901234567890123456789012345678901234567890";
    ASSERT_EQ(db_->exec("DROP TABLE kivtest"), 0u);
    ASSERT_EQ(db_->exec("CREATE TABLE kivtest (id INT AUTO_INCREMENT PRIMARY KEY, code DOUBLE, description CHAR(32), "
                        "location CHAR(32), stock DECIMAL(65,0), price DOUBLE)"),
              0u);
    insert({"(1e300, 'huge', 'A', " + sixtyDigits + ", 1e300)", "(2, 'tiny', 'B', -" + sixtyDigits + ", -1.5e-300)",
            "(3, 'plain', 'C', 5, 2.5)"});
    openStockWindow();
    // The log must be missing beforehand, or its absence after the click would prove nothing.
    ASSERT_FALSE(apptest::readFile("ErrorLog.Htm"));
    {
        kivtest::ModalAnswerer answerer; // the "Program Error" box would be unexpected
        apptest::click("Test", "UPDATE");
        EXPECT_EQ(answerer.unexpected(), 0);
    }
    // Rows still sort by the number: 1e300 comes after 2 and 3 although it cannot be held as a
    // Decimal, and it gets no zero filling.
    const Rows expected{
        {"0002", "tiny", "B", "-" + sixtyDigits, "-1.5e-300"},
        {"0003", "plain", "C", "5", "2.5"},
        {"1e300", "huge", "A", sixtyDigits, "1e300"},
    };
    EXPECT_EQ(apptest::gridRows(), expected);
    // "Update" chooses the last row after the refresh, here row 3 of 3.
    EXPECT_EQ(apptest::gridSelection(), 3);
    EXPECT_FALSE(apptest::readFile("ErrorLog.Htm")) << "a fatal error was logged";
    apptest::expectNothingOpen();
}

TEST_F(RefreshTest, RefillsInsteadOfAppending)
{
    insert({"(1, 'a', 'b', 1, 1)"});
    openStockWindow();
    // Opening the window has already filled the grid, so a refresh that appended would leave two
    // rows.
    kiv::app::TEST_UPDATE_ACTION();
    EXPECT_EQ(apptest::gridRows().size(), 1u);
}

TEST_F(RefreshTest, AFailedSelectEmptiesTheGridAndClosesEverything)
{
    insert({"(1, 'a', 'b', 1, 1)"});
    openStockWindow();
    // One row must be there first, so that the 0 further down shows the failed refresh emptying
    // the grid.
    ASSERT_EQ(apptest::gridRows().size(), 1u);
    ASSERT_EQ(db_->exec("DROP TABLE kivtest"), 0u);
    {
        kivtest::ModalAnswerer answerer;
        // The answer is set up before the click because the error box comes up while the click is
        // being handled. Exactly one box may appear.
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
    // The server goes away after the window has been filled, so the failure hits a refresh and not
    // the opening.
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
    // The same button recovers without the window being reopened, and the last of the two rows is
    // chosen again.
    EXPECT_EQ(apptest::gridSelection(), 2);
}

} // namespace
