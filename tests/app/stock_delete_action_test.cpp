// Deleting the selected item.

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

namespace {

// Deletes items through the Delete button and checks which rows are left in the table and the
// grid. A test selects a grid row by its position, queues the answers to the question and to the
// closing box, and clicks; codes() then reads the table directly, so a wrong row deleted shows up
// whatever the grid lists. The fixture starts with codes 3, 7 and 12 listed in that order.
class DeleteTest : public apptest::StockTest {
protected:
    void SetUp() override
    {
        // The base class comes first because insert() and the window need what it sets up; the
        // rows go in before the window opens, so that it lists them.
        apptest::StockTest::SetUp();
        insert({"(3, 'Nut', 'B2', 10, 0.25)", "(7, 'Gear', 'C3', 1, 9.99)", "(12, 'Bolt', 'A1', 5, 1.50)"});
        openStockWindow();
    }

    std::vector<kivtest::Row> codes() { return db_->query("SELECT code FROM kivtest ORDER BY code"); }
};

TEST_F(DeleteTest, DeletesTheSelectedRowAfterSure)
{
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2);
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("Sí").thenBox("Aceptar");
    apptest::click(apptest::kStock, "DELETE");
    ASSERT_EQ(answerer.seen().size(), 2u);
    // The question, then which item would be lost, as the list shows it.
    EXPECT_EQ(answerer.seen()[0].text,
              QString::fromUtf8("Sure?\n\nSe borrar\u00e1 el art\u00edculo 0007 \u00abGear\u00bb."));
    EXPECT_EQ(answerer.seen()[0].title, "Delete");
    EXPECT_EQ(answerer.seen()[0].icon, "question");
    apptest::expectDone(answerer.seen()[1]);
    EXPECT_EQ(codes(), (std::vector<kivtest::Row>{{"3"}, {"12"}}));
    ASSERT_EQ(apptest::gridRows().size(), 2u);
    // Code 12 has moved up to row 2, but the selection goes to row 1, code 3.
    EXPECT_EQ(apptest::gridSelection(), 1);
    apptest::expectNothingOpen();
}

TEST_F(DeleteTest, NoToSureSendsNothing)
{
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 1);
    db_->exec("INSERT INTO kivtest (code) VALUES (20)"); // not listed until a reload
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("No");
    apptest::click(apptest::kStock, "DELETE");
    EXPECT_EQ(codes().size(), 4u);
    EXPECT_EQ(apptest::gridRows().size(), 3u) << "no reload";
}

TEST_F(DeleteTest, DeletingTheLastRowLeavesNothingSelected)
{
    // The 0 is the statement's result, not a row count: codes 3 and 12 go.
    ASSERT_EQ(db_->exec("DELETE FROM kivtest WHERE code <> 7"), 0u);
    // Without this reload, row 1 of the grid would still be code 3.
    kiv::app::TEST_UPDATE_ACTION();
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 1);
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("Sí").thenBox("Aceptar");
    apptest::click(apptest::kStock, "DELETE");
    EXPECT_TRUE(codes().empty());
    // 0 stands for no row, as rows count from 1.
    EXPECT_EQ(apptest::gridSelection(), 0);
}

TEST_F(DeleteTest, AddressesExactlyTheRowShownForUnusualCodes)
{
    insert({"(0, 'zero', 'Z', 1, 1)", "(1234, 'short', 'S', 1, 1)", "(12345, 'long', 'L', 1, 1)"});
    kiv::app::TEST_UPDATE_ACTION();
    const apptest::GridRows rows = apptest::gridRows();
    // 12345 is the last of six rows; cut to four digits it would read 1234, the code of another
    // item, and Delete would take that one.
    ASSERT_EQ(rows.back()[0], "12345");
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, static_cast<int>(rows.size()));
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("Sí").thenBox("Aceptar");
    apptest::click(apptest::kStock, "DELETE");
    EXPECT_EQ(codes(), (std::vector<kivtest::Row>{{"0"}, {"3"}, {"7"}, {"12"}, {"1234"}}));
}

// Another program made code a DECIMAL: rounded to four digits, 0.60 and 1.40
// would both show as 0001, and Delete on 0.60 would match no row at all.
TEST_F(DeleteTest, ACodeWithAFractionIsShownAndDeletedExactly)
{
    ASSERT_EQ(db_->exec("DELETE FROM kivtest"), 0u);
    ASSERT_EQ(db_->exec("ALTER TABLE kivtest MODIFY code DECIMAL(12,2)"), 0u);
    insert({"(0.60, 'sixty', 'A', 1, 1)", "(1.40, 'one forty', 'B', 1, 1)", "(1.00, 'one', 'C', 1, 1)"});
    kiv::app::TEST_UPDATE_ACTION();
    const apptest::GridRows rows = apptest::gridRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "0.60");
    EXPECT_EQ(rows[1][0], "0001") << "a whole code keeps its four digits";
    EXPECT_EQ(rows[2][0], "1.40");

    // Row 1 is 0.60, as the list is in the order of the codes.
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 1);
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("Sí").thenBox("Aceptar");
    apptest::click(apptest::kStock, "DELETE");
    ASSERT_EQ(answerer.seen().size(), 2u);
    apptest::expectDone(answerer.seen()[1]);
    // The table gives 1.00 for the code that the grid shows as 0001.
    EXPECT_EQ(codes(), (std::vector<kivtest::Row>{{"1.00"}, {"1.40"}}));
    EXPECT_EQ(apptest::gridRows().size(), 2u);
}

} // namespace
