// Modifying the selected item.

#include "app.h"
#include "app_test_support.h"

#include "guikit/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

using apptest::SeenDialog;

class ModifyTest : public apptest::StockTest {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        insert({"(3, 'Nut', 'B2', 10, 0.25)", "(42, '  Bolt', 'A1  ', 5, 12.5)", "(50, 'Gear', 'C3', 1, 9.99)"});
        openStockWindow();
    }

    // Clicks "Modify"; `inDialog` answers the dialog, then `boxes` boxes are
    // answered with "Aceptar".
    std::vector<kivtest::SeenBox> modify(const std::function<void(QWidget*)>& inDialog, int boxes)
    {
        kivtest::ModalAnswerer answerer;
        answerer.then(inDialog);
        for (int i = 0; i < boxes; ++i)
            answerer.thenBox("Aceptar");
        apptest::click("Test", "MODIFY");
        return answerer.seen();
    }
};

TEST_F(ModifyTest, EditsTheSelectedRowAndSelectsItAgain)
{
    kiv::gui::setGridValue("Test", "Grid_1", 2);
    SeenDialog dialog;
    const auto boxes = modify(
        [&](QWidget* modifyDialog) {
            dialog = apptest::describeDialog(modifyDialog);
            apptest::fillAndAccept(modifyDialog, {"Big bolt", "D4", "7", "13.75"});
        },
        1);
    EXPECT_EQ(dialog.title, "Modify (0042)");
    EXPECT_EQ(dialog.labels, (QStringList{"Description:", "Location", "Stock", "Price"}));
    ASSERT_EQ(dialog.values.size(), 4);
    EXPECT_EQ(dialog.values[0], "Bolt");
    EXPECT_EQ(dialog.values[1], "A1");
    EXPECT_EQ(dialog.values[2].trimmed(), "5");
    EXPECT_EQ(dialog.values[3].trimmed(), "12.50");
    EXPECT_EQ(dialog.buttons, (QStringList{"Aceptar", "Cancelar"}));

    EXPECT_EQ(apptest::tableRows(*db_), (std::vector<kivtest::Row>{{"3", "Nut", "B2", "10", "0.25"},
                                                                   {"42", "Big bolt", "D4", "7", "13.75"},
                                                                   {"50", "Gear", "C3", "1", "9.99"}}));
    EXPECT_EQ(apptest::gridRows()[1], (std::vector<std::string>{"0042", "Big bolt", "D4", "7", "13.75"}));
    EXPECT_EQ(apptest::gridSelection(), 2);
    ASSERT_EQ(boxes.size(), 1u);
    apptest::expectDone(boxes[0]);
    apptest::expectNothingOpen();
}

TEST_F(ModifyTest, CancelSendsNothing)
{
    kiv::gui::setGridValue("Test", "Grid_1", 1);
    const auto before = apptest::tableRows(*db_);
    modify([](QWidget* modifyDialog) { kivtest::pressButton(modifyDialog, "Cancelar"); }, 0);
    EXPECT_EQ(apptest::tableRows(*db_), before);
    apptest::expectNothingOpen();
}

TEST_F(ModifyTest, WithoutASelectionDoesNothingAtAll)
{
    kiv::gui::setGridValue("Test", "Grid_1", 0);
    kivtest::ModalAnswerer answerer; // any dialog or box would be unexpected
    apptest::click("Test", "MODIFY");
}

// A value wider than the entry would be cut and written back although the
// user never touched it.
TEST_F(ModifyTest, KeepsValuesWiderThanTheEntriesWhole)
{
    const std::string longText(40, 'x');
    insert({"(12345, '" + longText + "', 'L', 123456, 1234567.50)"});
    kiv::app::TEST_UPDATE_ACTION();
    ASSERT_EQ(apptest::gridRows()[3][0], "12345");
    kiv::gui::setGridValue("Test", "Grid_1", 4);
    SeenDialog dialog;
    modify(
        [&](QWidget* modifyDialog) {
            dialog = apptest::describeDialog(modifyDialog);
            kivtest::pressButton(modifyDialog, "Aceptar");
        },
        1);
    EXPECT_EQ(dialog.title, "Modify (12345)");
    EXPECT_EQ(db_->query("SELECT description, location, stock, price FROM kivtest WHERE code = 12345"),
              (std::vector<kivtest::Row>{{longText, "L", "123456", "1234567.50"}}));
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM kivtest WHERE description = 'Nut' AND price = 0.25"), "1");
}

TEST_F(ModifyTest, ARowWithoutCodeIsRefusedWithAReason)
{
    insert({"(0, 'zero', 'Z', 1, 1)", "(NULL, 'no code', 'N', 1, 1)"});
    kiv::app::TEST_UPDATE_ACTION();
    kiv::gui::setGridValue("Test", "Grid_1", 1);
    const auto before = apptest::tableRows(*db_);
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("Aceptar");
    apptest::click("Test", "MODIFY");
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text, "This item has no code and cannot be changed here.");
    EXPECT_EQ(apptest::tableRows(*db_), before);
}

TEST_F(ModifyTest, ServerDownIsReportedAndNothingReloads)
{
    kiv::gui::setGridValue("Test", "Grid_1", 3);
    ASSERT_TRUE(apptest::takeServerDown());
    const auto boxes = modify(
        [](QWidget* modifyDialog) {
            apptest::fillAndAccept(modifyDialog, {"x", "y", "1", "1"});
        },
        1);
    ASSERT_EQ(boxes.size(), 1u);
    apptest::expectSqlError(boxes[0]);
    EXPECT_EQ(apptest::gridRows()[2][1], "Gear");
    EXPECT_EQ(apptest::gridSelection(), 3);
    apptest::expectNothingOpen();
}

} // namespace
