// The list refresh: what the grid shows of the table.

#include "app.h"
#include "app_test_support.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "support/modal.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QTableView>

#include <string>
#include <vector>

namespace {

using Rows = apptest::GridRows;

class RefreshTest : public apptest::StockTest {
protected:
    static QTableView* grid() { return qobject_cast<QTableView*>(kiv::gui::widget(apptest::kStock, apptest::kGrid)); }

    // What the user sees of the list, every cell of it: the texts that the
    // grid paints and those that Delete, Modify and Price 10%+ read from it.
    static void expectShown(const Rows& expected)
    {
        EXPECT_EQ(apptest::gridRows(), expected) << "as the actions read the cells";
        QTableView* view = grid();
        ASSERT_NE(view, nullptr);
        kiv::gui::show(apptest::kStock);
        view->grab();
        const QAbstractItemModel& model = *view->model();
        Rows painted;
        for (int row = 0; row < model.rowCount(); ++row) {
            std::vector<std::string> texts;
            for (int column = 0; column < model.columnCount(); ++column) {
                const QByteArray text = model.index(row, column).data().toString().toUtf8();
                texts.emplace_back(text.constData(), static_cast<std::size_t>(text.size()));
            }
            painted.push_back(std::move(texts));
        }
        EXPECT_EQ(painted, expected) << "as the grid shows the cells";
    }

    // One INSERT of every item from `first` to `last`, code = stock.
    void insertItems(int first, int last)
    {
        std::string tuples;
        for (int code = first; code <= last; ++code) {
            const std::string n = std::to_string(code);
            tuples += (tuples.empty() ? "(" : ", (") + n + ", 'Item " + n + "', ' Shelf " + n + "', " + n + ", 1.5)";
        }
        insert({tuples});
    }

    static std::vector<std::string> item(int code)
    {
        const std::string n = std::to_string(code);
        return {std::string(n.size() < 4 ? 4 - n.size() : 0, '0') + n, "Item " + n, "Shelf " + n, n, "1.50"};
    }
};

// The table as the list shows it: by code, texts trimmed, numbers with their
// decimals, codes zero-filled to four digits or whole when longer, NULL as an
// empty cell; no row chosen, nothing left open.
TEST_F(RefreshTest, ListsTheTableByCodeWithItsTexts)
{
    const struct {
        const char* name;
        std::vector<std::string> tuples;
        Rows expected;
    } cases[] = {
        {"texts trimmed, numbers with their decimals",
         {
             "(42, '  Bolt  ', ' A1', 5, 1.5)",
             "(7, 'Nut', 'B2\\t', 0, 3)",
             "(3, '\\tWasher', 'C3', 12345, 12.5)",
             "(9999, 'Last', '', 18446744073709551615, 99999999999999.99)",
         },
         {
             {"0003", "Washer", "C3", "12345", "12.50"},
             {"0007", "Nut", "B2\t", "0", "3.00"},
             {"0042", "Bolt", "A1", "5", "1.50"},
             {"9999", "Last", "", "18446744073709551615", "99999999999999.99"},
         }},
        {"NULLs as empty cells, long codes whole",
         {
             "(NULL, 'no code', 'X', 1, 1)",
             "(5, NULL, NULL, NULL, NULL)",
             "(12345, 'long code', 'Y', 2, 2)",
             "(0, 'zero', 'Z', 3, 3)",
         },
         {
             {"", "no code", "X", "1", "1.00"},
             {"0000", "zero", "Z", "3", "3.00"},
             {"0005", "", "", "", ""},
             {"12345", "long code", "Y", "2", "2.00"},
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        kivtest::recreateStockTable(*db_);
        insert(test.tuples);
        openStockWindow();
        expectShown(test.expected);
        EXPECT_EQ(apptest::gridSelection(), 0) << "the refresh leaves the choice of a row to its caller";
        apptest::expectNothingOpen();
        kiv::gui::close(apptest::kStock);
    }
}

// Another program may have changed the table's columns: every cell still
// shows what its value is, whether or not the server's text can be shown as
// it came.
TEST_F(RefreshTest, ColumnsOfOtherTypesShowTheirValues)
{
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
    openStockWindow();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.columns);
        ASSERT_NO_FATAL_FAILURE(recreateTable(test.columns, test.tuples, test.change));
        kiv::app::TEST_UPDATE_ACTION();
        expectShown(test.expected);
        apptest::expectNothingOpen();
    }
}

// Numbers that a Value cannot carry as plain digits, in any column: the list
// still shows every row, such a cell as the server wrote it, and "Update"
// ends normally instead of in the fatal-error path.
TEST_F(RefreshTest, NumbersBeyondTheValueShowAsTheServerWroteThem)
{
    const std::string sixtyDigits = "123456789012345678901234567890123456789012345678901234567890";
    ASSERT_NO_FATAL_FAILURE(
        recreateTable("code DOUBLE, description CHAR(32), location CHAR(32), stock DECIMAL(65,0), price DOUBLE",
                      {"(1e300, 'huge', 'A', " + sixtyDigits + ", 1e300)",
                       "(2, 'tiny', 'B', -" + sixtyDigits + ", -1.5e-300)", "(3, 'plain', 'C', 5, 2.5)"}));
    openStockWindow();
    ASSERT_FALSE(apptest::readFile("ErrorLog.Htm"));
    {
        kivtest::ModalAnswerer answerer; // the "Program Error" box would be unexpected
        apptest::click(apptest::kStock, "UPDATE");
        EXPECT_EQ(answerer.unexpected(), 0);
    }
    const Rows expected{
        {"0002", "tiny", "B", "-" + sixtyDigits, "-1.5e-300"},
        {"0003", "plain", "C", "5", "2.5"},
        {"1e300", "huge", "A", sixtyDigits, "1e300"},
    };
    expectShown(expected);
    EXPECT_EQ(apptest::gridSelection(), 3);
    EXPECT_FALSE(apptest::readFile("ErrorLog.Htm")) << "a fatal error was logged";
    apptest::expectNothingOpen();
}

TEST_F(RefreshTest, RefillsInsteadOfAppending)
{
    insert({"(1, 'a', 'b', 1, 1)"});
    openStockWindow();
    kiv::app::TEST_UPDATE_ACTION();
    EXPECT_EQ(apptest::gridRows().size(), 1u);
}

// A refresh after a refresh shows the table as it is then, in every cell,
// over rows enough to fill more than one block of the store.
TEST_F(RefreshTest, ARefreshAfterARefreshShowsTheTableAsItIsThen)
{
    insertItems(1, 3000);
    openStockWindow();
    ASSERT_EQ(kiv::gui::gridItemCount(apptest::kStock, apptest::kGrid), 3000);
    EXPECT_EQ(apptest::gridRows()[1999], item(2000));
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2000);

    ASSERT_EQ(db_->exec("DELETE FROM kivtest WHERE code <= 1000"), 0u);
    ASSERT_EQ(db_->exec("UPDATE kivtest SET description = '  changed  ', price = NULL WHERE code = 2000"), 0u);
    insertItems(5000, 5000);
    apptest::click(apptest::kStock, "UPDATE");

    Rows expected;
    for (int code = 1001; code <= 3000; ++code)
        expected.push_back(item(code));
    expected[999] = {"2000", "changed", "Shelf 2000", "2000", ""};
    expected.push_back(item(5000));
    expectShown(expected);
    EXPECT_EQ(apptest::gridSelection(), 2001) << "Update selects the last row";
    apptest::expectNothingOpen();
}

// Modify reads the selected row's cells back from the grid: the texts the
// list shows of the row the refresh received.
TEST_F(RefreshTest, ModifyReadsTheRowAsItIsShown)
{
    insertItems(1, 1499);
    insert({"(1500, '  Bolt  ', NULL, 12345, 7.5)"});
    insertItems(1501, 2001);
    openStockWindow();
    ASSERT_EQ(kiv::gui::gridItemCount(apptest::kStock, apptest::kGrid), 2001);
    ASSERT_EQ(apptest::gridRows()[1499][1], "Bolt");
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 1500);

    apptest::SeenDialog dialog;
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([&](QWidget* modify) {
            dialog = apptest::describeDialog(modify);
            kivtest::pressButton(modify, "Cancelar");
        });
        apptest::click(apptest::kStock, "MODIFY");
        EXPECT_EQ(answerer.unexpected(), 0);
    }
    EXPECT_EQ(dialog.title, "Modify (1500)");
    ASSERT_EQ(dialog.values.size(), 4);
    EXPECT_EQ(dialog.values[0], "Bolt");
    EXPECT_EQ(dialog.values[1], "");
    EXPECT_EQ(dialog.values[2].trimmed(), "12345");
    EXPECT_EQ(dialog.values[3].trimmed(), "7.50");
    apptest::expectNothingOpen();
}

// Closing the window takes the grid with it, and the rows it took over from
// the refresh's work area; opened again, it lists the table anew.
TEST_F(RefreshTest, ClosingTheWindowEmptiesTheGrid)
{
    insertItems(1, 50);
    openStockWindow();
    kiv::gui::show(apptest::kStock);
    QPointer<QAbstractItemModel> model = grid()->model();
    ASSERT_EQ(model->rowCount(), 50);
    kiv::gui::close(apptest::kStock);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(model.isNull()) << "the grid and its rows outlived the window";

    ASSERT_EQ(db_->exec("DELETE FROM kivtest WHERE code > 2"), 0u);
    openStockWindow();
    expectShown({item(1), item(2)});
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
        apptest::click(apptest::kStock, "UPDATE");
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
        apptest::click(apptest::kStock, "UPDATE");
        ASSERT_EQ(answerer.seen().size(), 1u);
        apptest::expectSqlError(answerer.seen()[0]);
    }
    EXPECT_EQ(apptest::gridRows().size(), 0u);
    apptest::expectNothingOpen();

    ASSERT_TRUE(apptest::bringServerBack());
    apptest::click(apptest::kStock, "UPDATE");
    EXPECT_EQ(apptest::gridRows().size(), 2u);
    EXPECT_EQ(apptest::gridSelection(), 2);
}

} // namespace
