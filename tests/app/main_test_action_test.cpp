// The stock window as "Test Library" opens it, and its "Update" button.

#include "app.h"
#include "app_test_support.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class StockWindowTest : public apptest::StockTest {
protected:
    // Clicks "Test Library"; `whileOpen` runs in the open stock window, which
    // is closed afterwards.
    void openAndClose(const std::function<void(QWidget*)>& whileOpen)
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([&](QWidget* window) {
            // From the stock window's own loop, as a user's clicks would run,
            // so that a box they open reaches the answerer too.
            QTimer::singleShot(0, [&whileOpen, window] {
                whileOpen(window);
                kiv::gui::close(apptest::kStock);
            });
        });
        apptest::click("Main", "TEST");
        EXPECT_FALSE(kiv::gui::isWindowDefined(apptest::kStock)) << "closing destroys the window";
    }
};

TEST_F(StockWindowTest, LooksAsDefined)
{
    openAndClose([](QWidget* window) {
        EXPECT_EQ(window->windowTitle(), "Stock");
        EXPECT_EQ(window->frameGeometry().size(), QSize(754, 537));
        EXPECT_LE((window->frameGeometry().center() - window->screen()->availableGeometry().center()).manhattanLength(),
                  2)
            << "not centred";

        auto* grid = qobject_cast<QTableView*>(apptest::control(apptest::kStock, apptest::kGrid));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(QRect(grid->mapTo(window, QPoint(0, 0)), grid->size()), QRect(20, 50, 700, 400));
        EXPECT_EQ(grid->font().family(), "Courier New");
        EXPECT_EQ(grid->font().pointSize(), 9);
        EXPECT_FALSE(grid->font().bold());
        const QStringList headers{"Code", "Description", "Location", "Stock", "Price"};
        const int widths[] = {60, 220, 220, 80, 80};
        ASSERT_EQ(grid->model()->columnCount(), 5);
        for (int column = 0; column < 5; ++column) {
            EXPECT_EQ(grid->model()->headerData(column, Qt::Horizontal).toString(), headers[column]);
            EXPECT_EQ(grid->columnWidth(column), widths[column]);
        }

        struct Button {
            const char* name;
            const char* caption;
            QRect rect;
        };
        const Button buttons[] = {
            {"UPDATE", "Update", QRect(620, 10, 100, 28)},
            {"DELETE", "Delete", QRect(240, 460, 100, 28)},
            {"ADD", "Add", QRect(20, 460, 100, 28)},
            {"MODIFY", "Modify", QRect(130, 460, 100, 28)},
            {"PRICEPLUS", "Price 10%+", QRect(350, 460, 100, 28)},
        };
        // Tab goes from the grid through the buttons in their order of definition.
        grid->setFocus();
        for (const Button& expected : buttons) {
            SCOPED_TRACE(expected.name);
            auto* button = qobject_cast<QAbstractButton*>(apptest::control(apptest::kStock, expected.name));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), expected.caption);
            EXPECT_EQ(QRect(button->mapTo(window, QPoint(0, 0)), button->size()), expected.rect);
            EXPECT_EQ(button->font().family(), "Arial");
            EXPECT_EQ(button->font().pointSize(), 9);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), button) << "tab order";
        }
    });
}

TEST_F(StockWindowTest, OpensOnRowOneAndUpdateSelectsTheLastRow)
{
    insert({"(7, 'Nut', 'B2', 10, 0.25)", "(3, 'Bolt', 'A1', 5, 1.50)", "(9, 'Gear', 'C3', 1, 99.99)"});
    openAndClose([&](QWidget*) {
        EXPECT_EQ(apptest::gridRows().size(), 3u);
        EXPECT_EQ(apptest::gridSelection(), 1);
        EXPECT_TRUE(apptest::hasFocus(apptest::kStock, apptest::kGrid));

        // Another program changes the table; Update shows the change.
        db_->exec("DELETE FROM kivtest WHERE code = 3");
        db_->exec("INSERT INTO kivtest (code, description) VALUES (12, 'Washer')");
        apptest::control(apptest::kStock, "ADD")->setFocus();
        apptest::click(apptest::kStock, "UPDATE");
        const apptest::GridRows rows = apptest::gridRows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0][0], "0007");
        EXPECT_EQ(rows[2][0], "0012");
        EXPECT_EQ(rows[2][1], "Washer");
        EXPECT_EQ(apptest::gridSelection(), 3);
        EXPECT_TRUE(apptest::hasFocus(apptest::kStock, apptest::kGrid));
    });
    apptest::expectNothingOpen();
}

TEST_F(StockWindowTest, AnEmptyTableSelectsNothing)
{
    openAndClose([](QWidget*) {
        EXPECT_EQ(apptest::gridRows().size(), 0u);
        EXPECT_EQ(apptest::gridSelection(), 0);
        apptest::click(apptest::kStock, "UPDATE");
        EXPECT_EQ(apptest::gridSelection(), 0);
    });
}

TEST_F(StockWindowTest, OpensAgainAfterClosing)
{
    insert({"(1, 'Bolt', 'A1', 5, 1.50)"});
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        openAndClose([](QWidget*) { EXPECT_EQ(apptest::gridRows().size(), 1u); });
    }
}

TEST_F(StockWindowTest, AMissingTableOrServerStillOpensTheWindowEmpty)
{
    for (const bool serverDown : {false, true}) {
        SCOPED_TRACE(serverDown ? "server down" : "table missing");
        if (serverDown) {
            kivtest::recreateStockTable(*db_);
            insert({"(1, 'Bolt', 'A1', 5, 1.50)"});
            ASSERT_TRUE(apptest::takeServerDown());
        } else {
            ASSERT_EQ(db_->exec("DROP TABLE kivtest"), 0u);
        }
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("Aceptar").then([](QWidget* window) {
            EXPECT_EQ(window->windowTitle(), "Stock");
            EXPECT_EQ(apptest::gridRows().size(), 0u);
            kiv::gui::close(apptest::kStock);
        });
        apptest::click("Main", "TEST");
        ASSERT_EQ(answerer.seen().size(), 1u);
        apptest::expectSqlError(answerer.seen()[0]);
        // A missing table points to the button that makes it.
        EXPECT_EQ(answerer.seen()[0].text.contains(QStringLiteral("\"Create Table\"")), !serverDown)
            << answerer.seen()[0].text.toStdString();
        apptest::expectNothingOpen();
    }
}

// A first start without settings files: the failed connect says that no
// server is set yet and where to set one. Settings that were set (by the
// dialog, or from files) get no such line.
TEST_F(StockWindowTest, WithoutSettingsTheFailedConnectPointsToTheSettings)
{
    const char* socket = std::getenv("MYSQL_UNIX_PORT");
    const std::string savedSocket = socket ? socket : "";
    // The client library's own default socket, where no server listens.
    ::setenv("MYSQL_UNIX_PORT", (scratch_->path() + "/no-server.sock").c_str(), 1);
    kiv::app::loadConnectionSettings();
    ASSERT_TRUE(kiv::app::settingsAreUnset());
    std::vector<kivtest::SeenBox> seen;
    {
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("Aceptar").then([](QWidget*) { kiv::gui::close(apptest::kStock); });
        apptest::click("Main", "TEST");
        seen = answerer.seen();
    }
    kiv::app::connectionSettings().server = "localhost";
    EXPECT_FALSE(kiv::app::settingsAreUnset()) << "a server is set";
    ::setenv("MYSQL_UNIX_PORT", savedSocket.c_str(), 1);
    apptest::useTestServer();
    ASSERT_EQ(seen.size(), 1u);
    apptest::expectSqlError(seen[0]);
    EXPECT_TRUE(seen[0].text.endsWith(QStringLiteral("\"Set Connection Params\" para configurarlo.")))
        << seen[0].text.toStdString();
    apptest::expectNothingOpen();
}

// The count of items is always shown above the grid, left of "Update",
// covering nothing, in the process language's way, and follows the list
// through every action.
TEST_F(StockWindowTest, TheCountFollowsTheList)
{
    const auto count = [] { return kiv::gui::labelValue(apptest::kStock, "COUNT"); };
    insert({"(3, 'Nut', 'B2', 10, 0.25)"});
    openStockWindow();
    EXPECT_EQ(count(), "1 art\u00edculo");
    auto* label = apptest::control(apptest::kStock, "COUNT");
    ASSERT_NE(label, nullptr);
    const QRect place(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    for (const char* other : {apptest::kGrid, "UPDATE", "ADD"}) {
        QWidget* control = apptest::control(apptest::kStock, other);
        EXPECT_FALSE(place.intersects(QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size())))
            << other;
    }

    {
        kivtest::ModalAnswerer answerer;
        answerer.then([](QWidget* dialog) {
                    apptest::fillAndAccept(dialog, {"4", "Bolt", "A1", "5", "1"});
                })
            .thenBox("Aceptar");
        apptest::click(apptest::kStock, "ADD");
    }
    EXPECT_EQ(count(), "2 art\u00edculos");
    // A thousand rows written by another program, then "Update".
    db_->exec("INSERT INTO kivtest (code) SELECT 100 + seq FROM seq_1_to_1000");
    apptest::click(apptest::kStock, "UPDATE");
    EXPECT_EQ(count(), "1.002 art\u00edculos");
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 1);
    {
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("S\u00ed").thenBox("Aceptar");
        apptest::click(apptest::kStock, "DELETE");
    }
    EXPECT_EQ(count(), "1.001 art\u00edculos");
    db_->exec("DELETE FROM kivtest");
    apptest::click(apptest::kStock, "UPDATE");
    EXPECT_EQ(count(), "0 art\u00edculos");
    apptest::expectNothingOpen();
}

// While the list is read again (here held back by another connection's lock
// on the table), the rows shown before stay, greyed and taking no input,
// until the new ones replace them.
TEST_F(StockWindowTest, TheListStaysWhileItIsReadAgain)
{
    insert({"(3, 'Nut', 'B2', 10, 0.25)", "(7, 'Gear', 'C3', 1, 9.99)"});
    openStockWindow();
    const apptest::GridRows before = apptest::gridRows();
    db_->exec("INSERT INTO kivtest (code, description) VALUES (9, 'Bolt')");
    ASSERT_EQ(db_->exec("LOCK TABLES kivtest WRITE"), 0u);
    apptest::GridRows whileRead;
    bool enabledWhileRead = true;
    bool looked = false;
    QTimer::singleShot(300, [&] {
        whileRead = apptest::gridRows();
        enabledWhileRead = apptest::control(apptest::kStock, apptest::kGrid)->isEnabled();
        looked = true;
        db_->exec("UNLOCK TABLES");
    });
    apptest::click(apptest::kStock, "UPDATE");
    ASSERT_TRUE(looked) << "the read was not held back";
    EXPECT_EQ(whileRead, before);
    EXPECT_FALSE(enabledWhileRead);
    EXPECT_TRUE(apptest::control(apptest::kStock, apptest::kGrid)->isEnabled());
    EXPECT_EQ(apptest::gridRows().size(), 3u);
    apptest::expectNothingOpen();
}

// The progress window of a list read, as the user sees it: its text, and
// its Cancel button when shown.
struct ProgressSeen {
    std::string text;
    bool cancelOffered = false;
};
ProgressSeen progressSeen()
{
    constexpr std::string_view kProgress = "_KIV_BRIXSQL_";
    QWidget* cancel = apptest::control(kProgress, "Cancel");
    return {kiv::gui::labelValue(kProgress, "Message"),
            cancel && cancel->isVisibleTo(cancel->window()) && cancel->window()->isVisible()};
}

// A click as the window system delivers it to the progress window's button.
void clickCancel()
{
    QWidget* cancel = apptest::control("_KIV_BRIXSQL_", "Cancel");
    ASSERT_NE(cancel, nullptr);
    QWidget* window = cancel->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(window, cancel->rect().center()));
}

// A list read held back (by another connection's lock on the table) shows
// the rows received so far and offers "Cancelar" after half a second; the
// click stops the statement on the server and keeps the list shown before,
// whose count says it was not read again. No box: the user asked for it.
TEST_F(StockWindowTest, CancelStopsAHeldBackReadAndKeepsTheList)
{
    insert({"(3, 'Nut', 'B2', 10, 0.25)", "(7, 'Gear', 'C3', 1, 9.99)"});
    openStockWindow();
    const apptest::GridRows before = apptest::gridRows();
    db_->exec("INSERT INTO kivtest (code, description) VALUES (9, 'Bolt')");
    ASSERT_EQ(db_->exec("LOCK TABLES kivtest WRITE"), 0u);
    ProgressSeen early;
    ProgressSeen offered;
    QTimer::singleShot(200, [&] { early = progressSeen(); });
    QTimer::singleShot(900, [&] {
        offered = progressSeen();
        clickCancel();
    });
    apptest::click(apptest::kStock, "UPDATE");
    const auto stillRunning =
        db_->query("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT * FROM kivtest%'");
    db_->exec("UNLOCK TABLES");

    EXPECT_EQ(early.text, "SQL: Procesando...");
    EXPECT_FALSE(early.cancelOffered) << "offered before half a second";
    EXPECT_EQ(offered.text, "SQL: Procesando... 0 filas recibidas");
    EXPECT_TRUE(offered.cancelOffered);
    EXPECT_TRUE(stillRunning.empty()) << "the read still runs on the server";
    EXPECT_EQ(apptest::gridRows(), before);
    EXPECT_TRUE(apptest::control(apptest::kStock, apptest::kGrid)->isEnabled());
    EXPECT_EQ(kiv::gui::labelValue(apptest::kStock, "COUNT"),
              "2 art\u00edculos (la lista no se ha vuelto a leer: cancelado)");
    apptest::expectNothingOpen();

    // The next read is an ordinary one again.
    apptest::click(apptest::kStock, "UPDATE");
    EXPECT_EQ(apptest::gridRows().size(), 3u);
    EXPECT_EQ(kiv::gui::labelValue(apptest::kStock, "COUNT"), "3 art\u00edculos");
    EXPECT_EQ(progressSeen().text, "SQL: Procesando...") << "the window is left as it was";
}

// A write held back as long is never offered a way to stop it.
TEST_F(StockWindowTest, AWriteHeldBackIsNotOfferedCancel)
{
    insert({"(3, 'Nut', 'B2', 10, 0.25)"});
    openStockWindow();
    ASSERT_EQ(db_->exec("LOCK TABLES kivtest WRITE"), 0u);
    ProgressSeen whileWriting;
    bool looked = false;
    QTimer::singleShot(900, [&] {
        whileWriting = progressSeen();
        looked = true;
        db_->exec("UNLOCK TABLES");
    });
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 1);
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("Aceptar");
    apptest::click(apptest::kStock, "PRICEPLUS");
    ASSERT_TRUE(looked) << "the write was not held back";
    EXPECT_EQ(whileWriting.text, "SQL: Procesando...");
    EXPECT_FALSE(whileWriting.cancelOffered);
    EXPECT_EQ(db_->query("SELECT price FROM kivtest")[0][0], "0.28");
}

// The keys and the mouse as in every list: a double click or Enter on a row
// opens Modify for it, the Delete key asks Delete's question for it, F5 is
// "Update". Pressed in the open stock window, as a user presses them.
TEST_F(StockWindowTest, KeysAndDoubleClickRunTheActions)
{
    insert({"(3, 'Nut', 'B2', 10, 0.25)", "(42, 'Bolt', 'A1', 5, 12.50)"});
    std::vector<QString> opened;
    const auto record = [&opened](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        opened.push_back(box ? box->text() : modal->windowTitle());
        modal->close();
    };
    std::size_t rowsAfterF5 = 0;
    int selectedAfterF5 = -1;
    int countBeforeF5 = -1;
    kivtest::ModalAnswerer answerer;
    answerer
        .then([&](QWidget* window) {
            QTimer::singleShot(0, [&, window] {
                auto* grid = qobject_cast<QTableView*>(apptest::control(apptest::kStock, apptest::kGrid));
                const QPoint row2 = grid->visualRect(grid->model()->index(1, 1)).center();
                // As a mouse does it: a click, then the second press that makes it double.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row2);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row2);
                kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2);
                QTest::keyClick(grid, Qt::Key_Return);
                // Keys go to the window the user works in: the stock window
                // again, once the dialog has closed (the offscreen platform
                // has no window manager to hand the activation back).
                window->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(window));
                kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2);
                QTest::keyClick(grid, Qt::Key_Delete);
                countBeforeF5 = std::stoi(db_->scalar("SELECT COUNT(*) FROM kivtest").value_or("-1"));
                db_->exec("INSERT INTO kivtest (code) VALUES (50)");
                window->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(window));
                QTest::keyClick(window, Qt::Key_F5);
                rowsAfterF5 = apptest::gridRows().size();
                selectedAfterF5 = apptest::gridSelection();
                kiv::gui::close(apptest::kStock);
            });
        })
        .then(record)
        .then(record)
        .then(record);
    apptest::click("Main", "TEST");
    EXPECT_EQ(answerer.unexpected(), 0);

    EXPECT_EQ(opened, (std::vector<QString>{
                          "Modify (0042)", "Modify (0042)",
                          QString::fromUtf8("Sure?\n\nSe borrar\u00e1 el art\u00edculo 0042 \u00abBolt\u00bb.")}));
    EXPECT_EQ(countBeforeF5, 2) << "nothing was sent: each dialog and box was closed";
    EXPECT_EQ(rowsAfterF5, 3u) << "F5 read the list again";
    EXPECT_EQ(selectedAfterF5, 3) << "and selected the last row, as Update does";
    apptest::expectNothingOpen();
}

} // namespace
