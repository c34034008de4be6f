// The stock list sorted by a click on a header, the type-ahead and the find
// line, in the stock window as a user meets them: the order shown against
// the server's own ORDER BY, and the actions working on the item shown
// selected while the list is sorted.

#include "app.h"
#include "app_test_support.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"

#include "support/keys.h"
#include "support/modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class StockListOrderTest : public apptest::StockTest {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        // NULLs in every column that takes them, an empty description before
        // a NULL one in code order (the server lists the NULL first), and
        // ties that differ in case, accents or the way the number was
        // written (1.5 is 1.50).
        insert({"(1, 'Tornillo Ñandú', 'Nave 2', 10, 1.50)", "(2, 'ÉCROU', NULL, 5, NULL)",
                "(3, 'ecrou', 'nave 1', NULL, 0.25)", "(4, '', 'Álamo', 10, 12.00)",
                "(5, 'Arandela', 'nave 1', 0, 1.50)", "(6, 'tornillo allen', 'Pasillo 3', 5, 99.99)",
                "(7, NULL, 'Nave 10', 100, 1.5)", "(NULL, 'Sin código', 'Nave 2', 7, 3.00)",
                "(12, 'Écrou', 'NAVE 1', 10, 0.25)", "(30, 'Tuerca', 'nave 1', 5, 100.00)"});
        openStockWindow();
        kiv::gui::show(apptest::kStock);
        // Shown for its headers and keys, not run in a loop of its own: the
        // answerers of the actions' dialogs and boxes leave it alone.
        kivtest::ignoreModal(apptest::control(apptest::kStock, ""));
    }

    static QTableView* grid() { return qobject_cast<QTableView*>(apptest::control(apptest::kStock, apptest::kGrid)); }

    static void clickHeader(int column)
    {
        QHeaderView* header = grid()->horizontalHeader();
        const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    }

    // The codes from the top of the list down, as shown.
    static std::vector<std::string> shownCodes()
    {
        std::vector<std::string> codes;
        QAbstractItemModel* model = grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            codes.push_back(model->index(row, 0).data().toString().toStdString());
        return codes;
    }

    // The codes as the server orders the table, shown as the list shows them.
    std::vector<std::string> serverCodes(const std::string& orderBy)
    {
        std::vector<std::string> codes;
        for (const kivtest::Row& row : db_->query("SELECT code FROM kivtest ORDER BY " + orderBy)) {
            char shown[16] = "";
            if (row[0])
                std::snprintf(shown, sizeof shown, "%04d", std::stoi(*row[0]));
            codes.emplace_back(shown);
        }
        return codes;
    }

    // The code of the row shown selected, and whether it is in view.
    static std::string selectedCode()
    {
        const QModelIndexList selected = grid()->selectionModel()->selectedRows();
        return selected.size() == 1 ? selected.first().data().toString().toStdString() : "none";
    }
    static bool selectedInView()
    {
        const QModelIndexList selected = grid()->selectionModel()->selectedRows();
        return selected.size() == 1
               && grid()->viewport()->rect().contains(grid()->visualRect(selected.first()).center());
    }
    // Selects the row shown with that code, as a click of the user does.
    static void clickCode(const std::string& code)
    {
        const std::vector<std::string> codes = shownCodes();
        for (std::size_t row = 0; row < codes.size(); ++row) {
            if (codes[row] == code) {
                const QModelIndex index = grid()->model()->index(static_cast<int>(row), 1);
                grid()->scrollTo(index);
                QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(index).center());
                return;
            }
        }
        ADD_FAILURE() << "no row " << code;
    }
};

TEST_F(StockListOrderTest, EachColumnSortsBothWaysAsTheServerOrdersIt)
{
    const char* const fields[] = {"code", "description", "location", "stock", "price"};
    EXPECT_EQ(shownCodes(), serverCodes("code")) << "unsorted: as read, by code";
    for (int column = 0; column < 5; ++column) {
        SCOPED_TRACE(fields[column]);
        const std::string field = fields[column];
        // Ties keep the order of the codes both ways; the server puts NULLs
        // first going up and last going down, as the list does.
        clickHeader(column);
        EXPECT_EQ(shownCodes(), serverCodes(field + " ASC, code"));
        EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        clickHeader(column);
        EXPECT_EQ(shownCodes(), serverCodes(field + " DESC, code"));
        EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorSection(), column);
        EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    }
    apptest::expectNothingOpen();
}

// The selected item stays selected and in view through a sort and through
// the refresh of every action; the refreshed list is sorted as before.
TEST_F(StockListOrderTest, TheSelectionAndTheSortOutlastSortsAndRefreshes)
{
    // More rows than the grid shows at once, so that keeping in view matters.
    db_->exec("INSERT INTO kivtest (code, description, location, stock, price) "
              "SELECT 100 + seq, CONCAT('Item ', seq), 'Nave 9', seq, seq FROM seq_1_to_200");
    kiv::app::TEST_UPDATE_ACTION();
    clickCode("0006");
    EXPECT_EQ(selectedCode(), "0006");
    clickHeader(1); // description, going up
    EXPECT_EQ(selectedCode(), "0006");
    EXPECT_TRUE(selectedInView());
    const std::vector<std::string> byDescription = serverCodes("description, code");
    EXPECT_EQ(shownCodes(), byDescription);

    // Update selects the last item in code order, wherever the sort shows it.
    apptest::click(apptest::kStock, "UPDATE");
    EXPECT_EQ(shownCodes(), byDescription) << "the refreshed list sorted as before";
    EXPECT_EQ(selectedCode(), "0300");
    EXPECT_TRUE(selectedInView());

    // Price 10%+ on the item clicked: it stays selected, sorted by price
    // among the others after the change.
    clickHeader(4); // price, going up
    clickCode("0001");
    {
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("Aceptar");
        apptest::click(apptest::kStock, "PRICEPLUS");
        ASSERT_EQ(answerer.seen().size(), 1u);
        apptest::expectDone(answerer.seen()[0]);
    }
    EXPECT_EQ(db_->scalar("SELECT price FROM kivtest WHERE code = 1"), "1.65");
    EXPECT_EQ(shownCodes(), serverCodes("price, code"));
    EXPECT_EQ(selectedCode(), "0001");
    EXPECT_TRUE(selectedInView());

    // Modify, by a double click on the row shown: the item changed moves to
    // its place in the sort and stays selected.
    clickHeader(1); // description
    clickCode("0005");
    const QPoint shownRow = grid()->visualRect(grid()->selectionModel()->selectedRows(1).first()).center();
    {
        kivtest::ModalAnswerer answerer;
        answerer
            .then([](QWidget* dialog) {
                EXPECT_EQ(dialog->windowTitle(), "Modify (0005)");
                apptest::fillAndAccept(dialog, {"Z\u00f3calo", "Nave 1", "3", "4"});
            })
            .thenBox("Aceptar");
        // As a mouse does it: a click, then the second press that makes it double.
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, shownRow);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, shownRow);
        EXPECT_EQ(answerer.unexpected(), 0);
    }
    EXPECT_EQ(db_->scalar("SELECT description FROM kivtest WHERE code = 5"), "Z\u00f3calo");
    EXPECT_EQ(shownCodes(), serverCodes("description, code"));
    EXPECT_EQ(selectedCode(), "0005");
    EXPECT_TRUE(selectedInView());
    apptest::expectNothingOpen();
}

// "Add" selects the new item, the last in code order, wherever the sort
// shows it; Delete asks about and deletes the item shown selected.
TEST_F(StockListOrderTest, AddSelectsTheNewItemAndDeleteTakesTheOneShownSelected)
{
    clickHeader(3);
    clickHeader(3); // stock, going down
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([](QWidget* dialog) {
                    apptest::fillAndAccept(dialog, {"31", "Bisagra", "Nave 3", "8", "2"});
                })
            .thenBox("Aceptar");
        apptest::click(apptest::kStock, "ADD");
        EXPECT_EQ(answerer.unexpected(), 0);
    }
    EXPECT_EQ(shownCodes(), serverCodes("stock DESC, code"));
    EXPECT_EQ(selectedCode(), "0031");
    EXPECT_TRUE(selectedInView());
    EXPECT_EQ(grid()->selectionModel()->selectedRows().first().row(), 4) << "below the stocks of 100 and 10";

    // The Delete key on the item clicked, with the list sorted, in the window
    // the user works in again once the dialog has gone (the offscreen
    // platform has no window manager to hand the activation back).
    QWidget* window = apptest::control(apptest::kStock, "");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    clickCode("0012");
    {
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("S\u00ed").thenBox("Aceptar");
        QTest::keyClick(grid(), Qt::Key_Delete);
        ASSERT_EQ(answerer.seen().size(), 2u);
        EXPECT_EQ(answerer.seen()[0].text,
                  QString::fromUtf8("Sure?\n\nSe borrar\u00e1 el art\u00edculo 0012 \u00ab\u00c9crou\u00bb."));
    }
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM kivtest WHERE code = 12"), "0");
    EXPECT_EQ(shownCodes(), serverCodes("stock DESC, code"));
    apptest::expectNothingOpen();
}

// Keys typed on the grid: while unsorted they look in the codes, sorted in
// the column sorted by, case and accents ignored.
TEST_F(StockListOrderTest, TypingOnTheGridFindsTheFirstItemThatBeginsSo)
{
    kiv::gui::setFocus(apptest::kStock, apptest::kGrid);
    const auto pause = [] { QTest::qWait(1200); };
    QTest::keyClicks(grid(), "12");
    EXPECT_EQ(selectedCode(), "0012");
    pause();
    QTest::keyClicks(grid(), "3");
    EXPECT_EQ(selectedCode(), "0003") << "0003 before 0030";

    clickHeader(1); // description
    pause();
    QTest::keyClicks(grid(), QString::fromUtf8("ECR"));
    EXPECT_EQ(selectedCode(), "0002") << "\u00c9CROU, ecrou and \u00c9crou tie: the first by code";
    pause();
    kivtest::typeText(grid(), QString::fromUtf8("tornillo \u00d1"));
    EXPECT_EQ(selectedCode(), "0001");
    EXPECT_TRUE(selectedInView());

    clickHeader(2); // location
    pause();
    QTest::keyClicks(grid(), "ala");
    EXPECT_EQ(selectedCode(), "0004") << "\u00c1lamo";
}

// Ctrl+F opens the find line under the grid, clear of the buttons and the
// count; Enter and Shift+Enter step through the items found, round the ends,
// in the order shown; Escape closes the bar and leaves the window open.
TEST_F(StockListOrderTest, TheFindLineLooksInDescriptionsAndLocations)
{
    QWidget* window = apptest::control(apptest::kStock, "");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    clickHeader(1); // description: ÉCROU, ecrou, Écrou, then Sin código...
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 1);
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);

    auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr) << "Ctrl+F puts the focus in the find line";
    QWidget* bar = line->parentWidget();
    auto* count = bar->findChild<QLabel*>();
    ASSERT_NE(count, nullptr);
    const QRect barPlace(bar->mapTo(window, QPoint(0, 0)), bar->size());
    EXPECT_TRUE(QRect(20, 50, 700, 400).contains(barPlace)) << "in the grid's place";
    for (const char* control : {apptest::kGrid, "COUNT", "UPDATE", "ADD", "MODIFY", "DELETE", "PRICEPLUS"}) {
        QWidget* other = apptest::control(apptest::kStock, control);
        EXPECT_FALSE(QRect(other->mapTo(window, QPoint(0, 0)), other->size()).intersects(barPlace)) << control;
    }
    EXPECT_EQ(apptest::control(apptest::kStock, "COUNT")->geometry(), QRect(20, 14, 400, 22));

    QTest::keyClicks(line, "ecrou");
    EXPECT_EQ(selectedCode(), "0002");
    EXPECT_EQ(count->text(), "1 de 3");
    struct Step {
        Qt::KeyboardModifiers modifiers;
        const char* code;
        const char* count;
    };
    const Step steps[] = {
        {Qt::NoModifier, "0003", "2 de 3"},    {Qt::NoModifier, "0012", "3 de 3"},
        {Qt::NoModifier, "0002", "1 de 3"},    {Qt::ShiftModifier, "0012", "3 de 3"},
        {Qt::ShiftModifier, "0003", "2 de 3"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(line, Qt::Key_Return, step.modifiers);
        EXPECT_EQ(selectedCode(), step.code);
        EXPECT_EQ(count->text(), step.count);
        EXPECT_TRUE(selectedInView());
    }

    // In the locations too, accents ignored either way.
    line->selectAll();
    kivtest::typeText(line, QString::fromUtf8("\u00c1LAMO"));
    EXPECT_EQ(selectedCode(), "0004");
    EXPECT_EQ(count->text(), "1 de 1");
    line->selectAll();
    kivtest::typeText(line, QString::fromUtf8("and\u00fa"));
    EXPECT_EQ(selectedCode(), "0001");
    line->selectAll();
    QTest::keyClicks(line, "tornillos");
    EXPECT_EQ(count->text(), "No encontrado");
    EXPECT_EQ(selectedCode(), "0001");

    // The rows found follow the list through a reload: another program adds
    // an item, F5 reads the list again and selects it (the last by code).
    line->selectAll();
    QTest::keyClicks(line, "ecrou");
    EXPECT_EQ(count->text(), "1 de 3");
    db_->exec("INSERT INTO kivtest (code, description) VALUES (40, 'Ecrou grande')");
    QTest::keyClick(line, Qt::Key_F5);
    EXPECT_EQ(selectedCode(), "0040");
    EXPECT_EQ(count->text(), "4 de 4");
    EXPECT_TRUE(bar->isVisible()) << "the find line stays open (Update gives the grid the focus)";

    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_TRUE(kiv::gui::isVisible(apptest::kStock)) << "Escape closed the window";
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(grid()->geometry(), QRect(20, 50, 700, 400));
    EXPECT_TRUE(apptest::hasFocus(apptest::kStock, apptest::kGrid));
    apptest::expectNothingOpen();
}

} // namespace
