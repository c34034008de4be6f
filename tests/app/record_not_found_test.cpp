// Delete, Modify and Price 10%+ on an item that another user deleted after
// the list was last refreshed: the statement matches no row, and the user is
// told so instead of "Done!".

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct RecordAction {
    const char* name;
    const char* button;
    // Answers what the action asks before it sends its statement.
    std::function<void(kivtest::ModalAnswerer&)> answerQuestions;
    int selectedAfterwards; // row 1 after a delete, the same row otherwise
};

void PrintTo(const RecordAction& action, std::ostream* out) { *out << action.name; }

const RecordAction kActions[] = {
    {"Delete", "DELETE", [](kivtest::ModalAnswerer& answerer) { answerer.thenBox("Sí"); }, 1},
    {"Modify", "MODIFY",
     [](kivtest::ModalAnswerer& answerer) {
         answerer.then([](QWidget* dialog) { apptest::fillAndAccept(dialog, {"Changed", "X9", "1", "1.00"}); });
     },
     2},
    {"PricePlus", "PRICEPLUS", [](kivtest::ModalAnswerer&) {}, 2},
};

class RecordNotFoundTest : public apptest::StockTest, public ::testing::WithParamInterface<RecordAction> {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        insert({"(3, 'Nut', 'B2', 10, 0.25)", "(7, 'Gear', 'C3', 1, 9.99)", "(12, 'Bolt', 'A1', 5, 1.50)"});
        openStockWindow();
    }
};

TEST_P(RecordNotFoundTest, AnItemDeletedMeanwhileIsReportedNotDone)
{
    const RecordAction& action = GetParam();
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2);
    ASSERT_EQ(apptest::gridRows()[1][0], "0007");
    // Another user, between the last refresh and the click.
    ASSERT_EQ(db_->exec("DELETE FROM kivtest WHERE code = 7"), 0u);
    insert({"(20, 'Washer', 'D4', 2, 0.10)"});
    const std::vector<kivtest::Row> before = apptest::tableRows(*db_);

    kivtest::ModalAnswerer answerer;
    action.answerQuestions(answerer);
    answerer.thenBox("Aceptar");
    apptest::click(apptest::kStock, action.button);

    ASSERT_FALSE(answerer.seen().empty());
    const kivtest::SeenBox& last = answerer.seen().back();
    EXPECT_EQ(last.text, "No se ha encontrado el art\u00edculo: puede que otro usuario lo haya cambiado o borrado.");
    EXPECT_EQ(last.title, "");
    EXPECT_EQ(last.icon, "warning");
    for (const kivtest::SeenBox& box : answerer.seen())
        EXPECT_NE(box.text, "Done!");
    EXPECT_EQ(answerer.unexpected(), 0);

    EXPECT_EQ(apptest::tableRows(*db_), before) << "nothing changed";
    const apptest::GridRows rows = apptest::gridRows();
    ASSERT_EQ(rows.size(), 3u) << "the list is refreshed as after a change";
    EXPECT_EQ(rows[1][0], "0012");
    EXPECT_EQ(rows[2][0], "0020");
    EXPECT_EQ(apptest::gridSelection(), action.selectedAfterwards);
    EXPECT_TRUE(apptest::hasFocus(apptest::kStock, apptest::kGrid));
    apptest::expectNothingOpen();
}

INSTANTIATE_TEST_SUITE_P(RecordActions, RecordNotFoundTest, ::testing::ValuesIn(kActions),
                         [](const ::testing::TestParamInfo<RecordAction>& info) { return info.param.name; });

} // namespace
