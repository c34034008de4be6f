// What Delete, Modify and Price 10%+ have in common, as each works on the
// selected row: with no row selected they do nothing at all; a row without a
// code is refused with a reason; a server that cannot be reached is reported
// by the class, and nothing is reloaded or said to be done.
// That the first two send nothing at all, the server's own log shows in
// tests/reliability/sent_statements_test.cpp, which runs alone on the server.

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

#include <errmsg.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <ostream>
#include <vector>

namespace {

struct SelectedRowAction {
    const char* name;
    const char* button;
    // Answers what the action asks before it connects.
    std::function<void(kivtest::ModalAnswerer&)> answerQuestions;
    // The texts of the boxes among those questions, in order.
    std::vector<QString> questionBoxes;
    // Answers what comes after the error box: a dialog that nothing was
    // written from comes back holding what was typed.
    std::function<void(kivtest::ModalAnswerer&)> answerAfterError = [](kivtest::ModalAnswerer&) {};
};

void PrintTo(const SelectedRowAction& action, std::ostream* out) { *out << action.name; }

const SelectedRowAction kActions[] = {
    {"Delete",
     "DELETE",
     [](kivtest::ModalAnswerer& answerer) { answerer.thenBox("S\u00ed"); },
     {QString::fromUtf8("Sure?\n\nSe borrar\u00e1 el art\u00edculo 0042 \u00abBolt\u00bb.")}},
    {"Modify",
     "MODIFY",
     [](kivtest::ModalAnswerer& answerer) {
         answerer.then([](QWidget* dialog) { apptest::fillAndAccept(dialog, {"x", "y", "1", "1"}); });
     },
     {},
     [](kivtest::ModalAnswerer& answerer) {
         answerer.then([](QWidget* dialog) {
             EXPECT_EQ(apptest::describeDialog(dialog).values, (QStringList{"x", "y", "1", "1.00"}));
             kivtest::pressButton(dialog, "Cancelar");
         });
     }},
    {"PricePlus", "PRICEPLUS", [](kivtest::ModalAnswerer&) {}, {}},
};

// Grid rows of the fixture's list.
constexpr int kNoCodeRow = 1;
constexpr int kRowOf42 = 4;

class SelectedRowActionTest : public apptest::StockTest, public ::testing::WithParamInterface<SelectedRowAction> {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        // A row of another program's with no code, listed first, and code 0,
        // which a condition code = "" would match.
        insert({"(NULL, 'no code', 'N', 1, 5.00)", "(0, 'zero', 'Z', 1, 1.00)", "(3, 'Nut', 'B2', 10, 0.25)",
                "(42, 'Bolt', 'A1', 5, 12.50)", "(50, 'Gear', 'C3', 1, 9.99)"});
        openStockWindow();
        listed_ = apptest::gridRows();
        ASSERT_EQ(listed_.size(), 5u);
        ASSERT_EQ(listed_[kNoCodeRow - 1][0], "");
        ASSERT_EQ(listed_[kRowOf42 - 1][0], "0042");
        // Added behind the program's back: only a reload would list it.
        insert({"(60, 'Washer', 'D4', 2, 0.10)"});
        stored_ = apptest::tableRows(*db_);
    }

    // The table as the fixture left it, the list not reloaded, the selection
    // where it was, and every object the action made ended.
    void expectNothingChanged(int selected)
    {
        EXPECT_EQ(apptest::tableRows(*db_), stored_) << "nothing changed on the server";
        EXPECT_EQ(apptest::gridRows(), listed_) << "no reload";
        EXPECT_EQ(apptest::gridSelection(), selected);
        apptest::expectNothingOpen();
    }

    apptest::GridRows listed_;
    std::vector<kivtest::Row> stored_;
};

TEST_P(SelectedRowActionTest, WithoutASelectionDoesNothingAtAll)
{
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 0);
    kivtest::ModalAnswerer answerer; // any dialog or box is unexpected
    apptest::click(apptest::kStock, GetParam().button);
    EXPECT_TRUE(answerer.seen().empty());
    EXPECT_EQ(answerer.unexpected(), 0);
    expectNothingChanged(0);
}

TEST_P(SelectedRowActionTest, ARowWithoutCodeIsRefusedWithAReason)
{
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, kNoCodeRow);
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("Aceptar");
    apptest::click(apptest::kStock, GetParam().button);
    ASSERT_EQ(answerer.seen().size(), 1u) << "the reason only: no question, dialog or other box";
    EXPECT_EQ(answerer.seen()[0].text, "Este art\u00edculo no tiene c\u00f3digo y no se puede cambiar aqu\u00ed.");
    EXPECT_EQ(answerer.seen()[0].title, "");
    EXPECT_EQ(answerer.seen()[0].icon, "information");
    EXPECT_EQ(answerer.unexpected(), 0);
    // Neither the row without code nor the row of code 0 may change.
    expectNothingChanged(kNoCodeRow);
}

TEST_P(SelectedRowActionTest, ServerDownIsReportedAndNothingReloads)
{
    const SelectedRowAction& action = GetParam();
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, kRowOf42);
    ASSERT_TRUE(apptest::takeServerDown());
    kivtest::ModalAnswerer answerer;
    action.answerQuestions(answerer);
    apptest::SqlErrorShown error;
    apptest::thenSqlError(answerer, error);
    action.answerAfterError(answerer);
    apptest::click(apptest::kStock, action.button);

    const std::vector<kivtest::SeenBox>& questions = answerer.seen();
    ASSERT_EQ(questions.size(), action.questionBoxes.size());
    for (std::size_t i = 0; i < questions.size(); ++i)
        EXPECT_EQ(questions[i].text, action.questionBoxes[i]);
    ASSERT_TRUE(error.box) << "no error box";
    apptest::expectSqlError(*error.box);
    EXPECT_TRUE(error.box->text.startsWith(QString::fromUtf8("Error de Conexi\u00f3n\nCan't connect")))
        << error.box->text.toStdString();
    EXPECT_EQ(error.number, static_cast<unsigned>(CR_CONNECTION_ERROR)) << "no socket to reach the server through";
    EXPECT_EQ(answerer.unexpected(), 0) << "nothing after the error box, no \"Done!\"";
    expectNothingChanged(kRowOf42);
}

INSTANTIATE_TEST_SUITE_P(RecordActions, SelectedRowActionTest, ::testing::ValuesIn(kActions),
                         [](const ::testing::TestParamInfo<SelectedRowAction>& info) { return info.param.name; });

} // namespace
