// Raising the selected item's price by ten per cent.

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

namespace {

// Clicks PRICEPLUS on a chosen grid row and checks the stored prices, and in places the grid and
// the boxes, afterwards. The rows go in before the window opens, so its first listing holds them.
// A test selects a row by its 1-based position, raises it, then reads the table back in code
// order.
class PricePlusTest : public apptest::StockTest {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        insert({"(0, 'zero', 'Z', 1, 1.00)", "(7, 'Nut', 'B2', 10, 10.00)", "(12345, 'Gear', 'C3', 1, 20.00)"});
        openStockWindow();
    }

    std::vector<kivtest::SeenBox> raise(int boxes)
    {
        // Answers are queued before the click because the boxes must be answered while it is still
        // being handled.
        kivtest::ModalAnswerer answerer;
        for (int i = 0; i < boxes; ++i)
            answerer.thenBox("Aceptar");
        apptest::click(apptest::kStock, "PRICEPLUS");
        return answerer.seen();
    }

    std::vector<kivtest::Row> prices() { return db_->query("SELECT price FROM kivtest ORDER BY code"); }
};

TEST_F(PricePlusTest, EachClickRaisesTheStoredPriceOnceMore)
{
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2);
    // 10.00 * 1.10 = 11.00, then 11.00 * 1.10 = 12.10: the second click builds on the first.
    for (const char* expected : {"11.00", "12.10"}) {
        SCOPED_TRACE(expected);
        const auto boxes = raise(1);
        ASSERT_EQ(boxes.size(), 1u);
        apptest::expectDone(boxes[0]);
        EXPECT_EQ(apptest::gridRows()[1][4], expected);
        EXPECT_EQ(apptest::gridSelection(), 2);
    }
    EXPECT_EQ(prices(), (std::vector<kivtest::Row>{{"1.00"}, {"12.10"}, {"20.00"}}));
    apptest::expectNothingOpen();
}

// The server found the row but changed nothing (0.00 * 1.10 is 0.00): that
// is a raise done, not an item missing.
TEST_F(PricePlusTest, AZeroPriceFoundButUnchangedStillSaysDone)
{
    ASSERT_EQ(db_->exec("UPDATE kivtest SET price = 0 WHERE code = 7"), 0u);
    // The UPDATE bypassed the grid, so refresh first; a refresh leaves no row chosen, hence
    // selecting afterwards.
    kiv::app::TEST_UPDATE_ACTION();
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2);
    const auto boxes = raise(1);
    ASSERT_EQ(boxes.size(), 1u);
    apptest::expectDone(boxes[0]);
    EXPECT_EQ(prices(), (std::vector<kivtest::Row>{{"1.00"}, {"0.00"}, {"20.00"}}));
    EXPECT_EQ(apptest::gridSelection(), 2);
}

TEST_F(PricePlusTest, AddressesALongCodeExactly)
{
    // Row 3 is code 12345, longer than the four digits codes are zero-filled to.
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 3);
    raise(1);
    EXPECT_EQ(prices(), (std::vector<kivtest::Row>{{"1.00"}, {"10.00"}, {"22.00"}}));
}

} // namespace
