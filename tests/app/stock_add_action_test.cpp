// Adding an item: the whole request from the main window, the proposal, and
// the failures.

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

#include <mysqld_error.h>

#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace {

using apptest::SeenDialog;

// Clicks Add in the real window, answers the dialogs it opens, then compares what was proposed,
// what the table holds and what the grid and trace.log show. The answers are queued on a
// ModalAnswerer before the click, because the click returns after the dialogs have closed, and
// they are used in order. Rows inserted once the window is open stay unlisted until a reload, and
// several tests use this to tell whether the list was read again.
class AddTest : public apptest::StockTest {
protected:
    // Clicks "Add" in the stock window that the fixture defined; `inDialog`
    // answers the add dialog; the boxes that follow are answered with "Aceptar".
    std::vector<kivtest::SeenBox> add(const std::function<void(QWidget*)>& inDialog, int boxes)
    {
        kivtest::ModalAnswerer answerer;
        answerer.then(inDialog);
        // Pass 0 when the dialog is cancelled, as no box follows then. seen() records these boxes
        // and not the add dialog, so a stored item gives one entry.
        for (int i = 0; i < boxes; ++i)
            answerer.thenBox("Aceptar");
        apptest::click(apptest::kStock, "ADD");
        return answerer.seen();
    }
};

// The request as a user makes it: "Test Library", "Add", the dialog, "Done!".
TEST_F(AddTest, FromTheMainWindowToTheTraceAndTheSelectedNewRow)
{
    insert({"(3, 'Nut', 'B2', 10, 0.25)", "(7, 'Gear', 'C3', 1, 9.99)"});
    SeenDialog dialog;
    std::vector<int> held;
    int selectedAfter = -1;
    bool gridFocused = false;
    apptest::GridRows rowsAfter;
    kivtest::ModalAnswerer answerer;
    answerer
        .then([&](QWidget*) {
            // In the stock window's own loop, as the click of a user would run.
            QTimer::singleShot(0, [&] {
                apptest::click(apptest::kStock, "ADD");
                // The grid is read after the Add click has returned and before close() ends the
                // stock window. The outer click on Main returns once that window has gone, too
                // late to ask for rows, selection or focus.
                rowsAfter = apptest::gridRows();
                selectedAfter = apptest::gridSelection();
                gridFocused = apptest::hasFocus(apptest::kStock, apptest::kGrid);
                kiv::gui::close(apptest::kStock);
            });
        })
        .then([&](QWidget* addDialog) {
            dialog = apptest::describeDialog(addDialog);
            // Field names count from 1 and the values list from 0: field2 is values[1], the
            // description. The first insert brings 128 characters and the y would make 129, so a
            // size of 128 shows the limit; a shorter limit would give a smaller number.
            for (int field : {2, 3}) {
                auto* entry = addDialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(field));
                entry->insert(QString(128, QLatin1Char('x')));
                entry->insert(QStringLiteral("y"));
                held.push_back(static_cast<int>(entry->text().size()));
            }
            apptest::fillAndAccept(addDialog, {"43", "Bolt", "A1", "5", "1.5"});
        })
        .thenBox("Aceptar");
    apptest::click("Main", "TEST");

    EXPECT_EQ(dialog.title, "Add Item");
    EXPECT_EQ(dialog.labels, (QStringList{"Code:", "Description:", "Location", "Stock", "Price"}));
    ASSERT_EQ(dialog.values.size(), 5);
    EXPECT_EQ(dialog.values[0].trimmed(), "8") << "highest code 7, plus 1";
    EXPECT_EQ(dialog.values[1], "");
    EXPECT_EQ(dialog.values[2], "");
    EXPECT_EQ(held, (std::vector<int>{128, 128})) << "characters the description and location take";
    EXPECT_EQ(dialog.buttons, (QStringList{"Aceptar", "Cancelar"}));

    // The typed 1.5 is sent as 1.50, and the code 43, typed over the proposed 8, goes out without
    // leading zeros, though the grid shows it as 0043.
    EXPECT_EQ(apptest::readFile("trace.log"),
              "INSERT INTO kivtest SET code = 43 ,price = 1.50 ,stock = 5 ,location = 'A1',description = 'Bolt'");
    const std::vector<kivtest::Row> table = apptest::tableRows(*db_);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[2], (kivtest::Row{"43", "Bolt", "A1", "5", "1.50"}));

    ASSERT_EQ(rowsAfter.size(), 3u);
    EXPECT_EQ(rowsAfter[2], (std::vector<std::string>{"0043", "Bolt", "A1", "5", "1.50"}));
    // Grid selections count from 1, so 3 is the row held in rowsAfter[2].
    EXPECT_EQ(selectedAfter, 3);
    EXPECT_TRUE(gridFocused);
    ASSERT_EQ(answerer.seen().size(), 1u);
    apptest::expectDone(answerer.seen()[0]);
    apptest::expectNothingOpen();
}

TEST_F(AddTest, ProposesOneMoreThanTheHighestCode)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        QString proposal;
    };
    // NULL codes are left out of the highest code: NULL and 4 give 5. Where there is no code at
    // all, the proposal starts at 1.
    const Case cases[] = {
        {"empty table", {}, "1"},
        {"codes 3 and 7", {"(3, 'a', 'b', 1, 1)", "(7, 'c', 'd', 1, 1)"}, "8"},
        {"a NULL code beside", {"(NULL, 'a', 'b', 1, 1)", "(4, 'c', 'd', 1, 1)"}, "5"},
        {"no row has a code", {"(NULL, 'a', 'b', 1, 1)", "(NULL, 'c', 'd', 1, 1)"}, "1"},
    };
    openStockWindow();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh table keeps the 7 of one case from raising the proposal of the next. The window
        // is not refreshed after these inserts, so the 8 for codes 3 and 7 comes from the server
        // and not from the rows listed.
        kivtest::recreateStockTable(*db_);
        insert(test.rows);
        SeenDialog dialog;
        add(
            [&](QWidget* addDialog) {
                dialog = apptest::describeDialog(addDialog);
                kivtest::pressButton(addDialog, "Cancelar");
            },
            0);
        ASSERT_FALSE(dialog.values.empty());
        EXPECT_EQ(dialog.values[0].trimmed(), test.proposal);
        apptest::expectNothingOpen();
    }
}

TEST_F(AddTest, CodesPastNineThousandNineHundredNinetyNineAreProposedWhole)
{
    insert({"(9999, 'a', 'b', 1, 1)"});
    openStockWindow();
    SeenDialog dialog;
    const auto boxes = add(
        [&](QWidget* addDialog) {
            dialog = apptest::describeDialog(addDialog);
            // Accepted untouched, so the proposal itself is stored: 9999 plus 1 needs a fifth
            // digit, which an entry of four would lose.
            kivtest::pressButton(addDialog, "Aceptar");
        },
        1);
    ASSERT_FALSE(dialog.values.empty());
    EXPECT_EQ(dialog.values[0].trimmed(), "10000");
    EXPECT_EQ(db_->scalar("SELECT MAX(code) FROM kivtest"), "10000");
    ASSERT_EQ(apptest::gridRows().size(), 2u);
    EXPECT_EQ(apptest::gridRows()[1][0], "10000");
    EXPECT_EQ(apptest::gridSelection(), 2);
    ASSERT_EQ(boxes.size(), 1u);
    apptest::expectDone(boxes[0]);
}

TEST_F(AddTest, CancelSendsNothing)
{
    insert({"(1, 'a', 'b', 1, 1)"});
    openStockWindow();
    db_->exec("INSERT INTO kivtest (code) VALUES (2)"); // not listed until a reload
    add([](QWidget* addDialog) { addDialog->close(); }, 0);
    // The row with code 2 was added without the window knowing: 2 rows here and 1 in the grid show
    // that nothing was stored and that the list was not read again.
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM kivtest"), "2");
    EXPECT_FALSE(apptest::readFile("trace.log")) << "no INSERT was run";
    EXPECT_EQ(apptest::gridRows().size(), 1u) << "no reload";
    apptest::expectNothingOpen();
}

// The server refuses the INSERT: the box says why, the list is read again
// without a box of its own, so that it shows what the server holds (here
// another program's row, written meanwhile), and the dialog comes back
// holding what the user typed; corrected, it is stored.
TEST_F(AddTest, ARefusedItemComesBackAsTypedAndIsStoredOnceCorrected)
{
    insert({"(5, 'a', 'b', 1, 1)"});
    openStockWindow();
    db_->exec("INSERT INTO kivtest (code) VALUES (6)"); // not listed until a reload
    apptest::SqlErrorShown error;
    SeenDialog again;
    std::size_t listedAfterRefusal = 0;
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([](QWidget* addDialog) {
            // Code 5 is taken, so the server refuses it as a duplicate. The price is typed with a
            // decimal comma and comes back in the dialog as 3.50.
            apptest::fillAndAccept(addDialog, {"5", "Tornillo", "A1", "7", "3,5"});
        });
        apptest::thenSqlError(answerer, error);
        answerer.then([&](QWidget* addDialog) {
            again = apptest::describeDialog(addDialog);
            // Counted while the second dialog is open, because the list is read once more after
            // the item is stored, which would hide a missing reload here. Codes 5 and 6 make 2; a
            // list left alone would still have 1.
            listedAfterRefusal = apptest::gridRows().size();
            apptest::fillAndAccept(addDialog, {"8", "Tornillo", "A1", "7", "3,5"});
        });
        answerer.thenBox("Aceptar");
        apptest::click(apptest::kStock, "ADD");
        EXPECT_EQ(answerer.unexpected(), 0);
        // The refusal's box went to error, so the closing box is the single entry here.
        ASSERT_EQ(answerer.seen().size(), 1u);
        apptest::expectDone(answerer.seen()[0]);
    }
    ASSERT_TRUE(error.box);
    apptest::expectSqlError(*error.box);
    EXPECT_EQ(error.number, static_cast<unsigned>(ER_DUP_ENTRY));
    EXPECT_EQ(again.title, "Add Item");
    EXPECT_EQ(again.values, (QStringList{"5", "Tornillo", "A1", "7", "3.50"}));
    EXPECT_EQ(listedAfterRefusal, 2u) << "the list was read again after the refusal";
    EXPECT_EQ(apptest::tableRows(*db_),
              (std::vector<kivtest::Row>{{"5", "a", "b", "1", "1.00"},
                                         {"6", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                         {"8", "Tornillo", "A1", "7", "3.50"}}));
    apptest::expectNothingOpen();
}

// Cancelling the dialog that came back after a refusal ends the action:
// nothing more is sent.
TEST_F(AddTest, TheDialogThatCameBackCanBeCancelled)
{
    insert({"(5, 'a', 'b', 1, 1)"});
    openStockWindow();
    apptest::SqlErrorShown error;
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([](QWidget* addDialog) { apptest::fillAndAccept(addDialog, {"5", "x", "y", "1", "1"}); });
        apptest::thenSqlError(answerer, error);
        answerer.then([](QWidget* addDialog) { kivtest::pressButton(addDialog, "Cancelar"); });
        apptest::click(apptest::kStock, "ADD");
        EXPECT_EQ(answerer.unexpected(), 0);
    }
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM kivtest"), "1");
    apptest::expectNothingOpen();
}

// The trace file cannot be written in the working directory: the INSERT is
// still sent once, the action ends with "Done!", and nothing else is shown.
TEST_F(AddTest, AnUnwritableDirectoryLosesOnlyTheTrace)
{
    openStockWindow();
    apptest::makeCurrentDirectoryUnwritable();
    const auto boxes = add([](QWidget* addDialog) { apptest::fillAndAccept(addDialog, {"4", "x", "y", "1", "1"}); }, 1);
    ASSERT_EQ(boxes.size(), 1u);
    apptest::expectDone(boxes[0]);
    EXPECT_EQ(apptest::tableRows(*db_), (std::vector<kivtest::Row>{{"4", "x", "y", "1", "1.00"}}));
    EXPECT_FALSE(apptest::readFile("trace.log"));
    apptest::expectNothingOpen();
}

TEST_F(AddTest, ServerDownIsReportedBeforeAnyDialog)
{
    // Opened while the server still answers, so that the failure falls on the Add click and not on
    // the opening of the window.
    openStockWindow();
    ASSERT_TRUE(apptest::takeServerDown());
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("Aceptar");
    apptest::click(apptest::kStock, "ADD");
    ASSERT_EQ(answerer.seen().size(), 1u);
    apptest::expectSqlError(answerer.seen()[0]);
    EXPECT_TRUE(kiv::gui::isWindowDefined(apptest::kStock));
    apptest::expectNothingOpen();
}

} // namespace
