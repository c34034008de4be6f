// What each action of the program sends, byte for byte, as the server's own
// log received it from the program's connections: the fixed statements, the
// row condition with the code in double quotes as the grid shows it, the
// blanks the class writes, and nothing at all where an action stops before
// the server. The general log is server-wide, so this runs alone on it.

#include "app.h"
#include "app_test_support.h"
#include "reliability_support.h"

#include "kivsql/gui_kit.h"
#include "support/modal.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The table before each action, as listed: row 1 has no code, row 3 is 0042.
const std::vector<std::string> kRows = {"(NULL, 'no code', 'N', 1, 5.00)", "(3, 'Nut', 'B2', 10, 0.25)",
                                        "(42, 'Old bolt', 'Z9', 1, 9.99)"};
constexpr int kNoCodeRow = 1;
constexpr int kRowOf42 = 3;

const std::string kList = "SELECT * FROM kivtest ORDER BY code";
const std::string kHighestCode = "SELECT code FROM kivtest ORDER BY code DESC LIMIT 1";
// Asked before the first quoted text that holds a backslash, the one
// character written differently in the two modes, unless an answer of the
// session has told the mode already.
const std::string kSessionMode = "SELECT @@SESSION.sql_mode";
// Asked each time a kept connection is taken, before its re-login: a server
// whose init_connect sets up each session gets a new connection, which runs
// it (a re-login would not).
const std::string kInitConnect = "SELECT @@GLOBAL.init_connect <> ''";
// Asked of a server of a list the first time the process connects to it:
// whether it can take statements (a cluster node may not). Its answer tells
// the session's mode as well.
const std::string kTakesStatements =
    "SELECT @@wsrep_on, @@wsrep_reject_queries, VARIABLE_NAME, VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
    "WHERE VARIABLE_NAME IN ('WSREP_READY', 'WSREP_LOCAL_STATE')";
const QString kNoCode = QString::fromUtf8("Este art\u00edculo no tiene c\u00f3digo y no se puede cambiar aqu\u00ed.");

struct SentCase {
    std::string name;
    const char* window; // "Main", or apptest::kStock: the stock window, filled and with `selectedRow` selected
    const char* button;
    int selectedRow;
    std::function<void(reltest::QuickAnswers&)> answer; // to the dialogs and boxes, in order
    std::vector<QString> boxes;                         // the texts of the boxes the action showed
    std::vector<std::string> sent;                      // by the program's connections, in order
};

void yes(reltest::QuickAnswers& answers) { answers.thenBox(QString::fromUtf8("S\u00ed")); }
void done(reltest::QuickAnswers& answers) { answers.thenBox(QStringLiteral("Aceptar")); }
// Enter, as a user presses it at a question without reading it: the
// question's default button answers.
void enter(reltest::QuickAnswers& answers)
{
    answers.then([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
}
void cancel(reltest::QuickAnswers& answers)
{
    answers.then([](QWidget* dialog) { kivtest::pressButton(dialog, QStringLiteral("Cancelar")); });
}

std::vector<SentCase> sentCases()
{
    const QString createQuestion =
        QString::fromStdString("Create table 'kivtest' on database '" + kivtest::TestServer::database() + "'?\n\n")
        + QString::fromUtf8("Se borrar\u00e1n la tabla y todas sus filas.");
    const QString deleteQuestion =
        QString::fromUtf8("Sure?\n\nSe borrar\u00e1 el art\u00edculo 0042 \u00abOld bolt\u00bb.");
    std::vector<SentCase> cases = {
        {"Create Table",
         "Main",
         "CREATE_TABLE",
         0,
         [](reltest::QuickAnswers& a) {
             yes(a);
             done(a);
         },
         {createQuestion, "Done!"},
         {kInitConnect, "DROP TABLE IF EXISTS kivtest",
          "CREATE TABLE kivtest (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, code INT UNSIGNED UNIQUE, "
          "description CHAR(128), location CHAR(128), stock BIGINT UNSIGNED, price DECIMAL(16,2) UNSIGNED )"}},
        {"Create Table, No",
         "Main",
         "CREATE_TABLE",
         0,
         [](reltest::QuickAnswers& a) { a.thenBox(QStringLiteral("No")); },
         {createQuestion},
         {}},
        // The destructive questions answer No to Enter.
        {"Create Table, Enter", "Main", "CREATE_TABLE", 0, enter, {}, {}},
        {"Set Connection Params, accepted as shown",
         "Main",
         "LOGIN",
         0,
         [](reltest::QuickAnswers& a) {
             a.thenFill({std::nullopt, std::nullopt, std::nullopt, std::nullopt});
         },
         {},
         {}},
        {"Test Library",
         "Main",
         "TEST",
         0,
         [](reltest::QuickAnswers& a) { a.then([](QWidget*) { kiv::gui::close(apptest::kStock); }); },
         {},
         {kInitConnect, kList}},
        {"Update", apptest::kStock, "UPDATE", kRowOf42, [](reltest::QuickAnswers&) {}, {}, {kInitConnect, kList}},
        {"Add",
         apptest::kStock,
         "ADD",
         kRowOf42,
         [](reltest::QuickAnswers& a) {
             a.thenFill({std::nullopt, QStringLiteral("Washer"), QStringLiteral("D4"), QStringLiteral("2"),
                         QStringLiteral("0.10")});
             done(a);
         },
         {"Done!"},
         {kInitConnect, kHighestCode, kInitConnect,
          "INSERT INTO kivtest SET code = 43 ,price = 0.10 ,stock = 2 ,location = 'D4',description = 'Washer'",
          kInitConnect, kList}},
        {"Add, a text with a backslash",
         apptest::kStock,
         "ADD",
         kRowOf42,
         [](reltest::QuickAnswers& a) {
             a.thenFill({std::nullopt, QStringLiteral("C:\\dir"), QStringLiteral("D4"), QStringLiteral("2"),
                         QStringLiteral("0.10")});
             done(a);
         },
         {"Done!"},
         {kInitConnect, kHighestCode, kInitConnect, kSessionMode,
          "INSERT INTO kivtest SET code = 43 ,price = 0.10 ,stock = 2 ,location = 'D4',description = 'C:\\\\dir'",
          kInitConnect, kList}},
        {"Add, cancelled", apptest::kStock, "ADD", kRowOf42, cancel, {}, {kInitConnect, kHighestCode}},
        {"Delete",
         apptest::kStock,
         "DELETE",
         kRowOf42,
         [](reltest::QuickAnswers& a) {
             yes(a);
             done(a);
         },
         {deleteQuestion, "Done!"},
         {kInitConnect, "DELETE FROM kivtest WHERE code = \"0042\"", kInitConnect, kList}},
        {"Delete, No",
         apptest::kStock,
         "DELETE",
         kRowOf42,
         [](reltest::QuickAnswers& a) { a.thenBox(QStringLiteral("No")); },
         {deleteQuestion},
         {}},
        {"Delete, Enter", apptest::kStock, "DELETE", kRowOf42, enter, {}, {}},
        {"Modify, every field changed",
         apptest::kStock,
         "MODIFY",
         kRowOf42,
         [](reltest::QuickAnswers& a) {
             a.thenFill({QStringLiteral("Bolt"), QStringLiteral("A1"), QStringLiteral("5"), QStringLiteral("1.50")});
             done(a);
         },
         {"Done!"},
         {kInitConnect,
          "UPDATE kivtest SET price = 1.50 ,stock = 5 ,location = 'A1',description = 'Bolt'WHERE code = \"0042\"",
          kInitConnect, kList}},
        // Only what was changed is written: the other fields may have been
        // changed meanwhile by another user, whom writing them back would undo.
        {"Modify, the price changed",
         apptest::kStock,
         "MODIFY",
         kRowOf42,
         [](reltest::QuickAnswers& a) {
             a.thenFill({std::nullopt, std::nullopt, std::nullopt, QStringLiteral("1.50")});
             done(a);
         },
         {"Done!"},
         {kInitConnect, "UPDATE kivtest SET price = 1.50 WHERE code = \"0042\"", kInitConnect, kList}},
        {"Modify, the description changed",
         apptest::kStock,
         "MODIFY",
         kRowOf42,
         [](reltest::QuickAnswers& a) {
             a.thenFill({QStringLiteral("Bolt"), std::nullopt, std::nullopt, std::nullopt});
             done(a);
         },
         {"Done!"},
         {kInitConnect, "UPDATE kivtest SET description = 'Bolt'WHERE code = \"0042\"", kInitConnect, kList}},
        {"Modify, accepted as shown",
         apptest::kStock,
         "MODIFY",
         kRowOf42,
         [](reltest::QuickAnswers& a) {
             a.thenFill({std::nullopt, std::nullopt, std::nullopt, std::nullopt});
             done(a);
         },
         {"Done!"},
         {kInitConnect, kList}},
        // Compared as the entries give the values back: 01 is the stock 1.
        {"Modify, every field retyped as shown",
         apptest::kStock,
         "MODIFY",
         kRowOf42,
         [](reltest::QuickAnswers& a) {
             a.thenFill(
                 {QStringLiteral("Old bolt"), QStringLiteral("Z9"), QStringLiteral("01"), QStringLiteral("9.99")});
             done(a);
         },
         {"Done!"},
         {kInitConnect, kList}},
        {"Modify, cancelled", apptest::kStock, "MODIFY", kRowOf42, cancel, {}, {}},
        {"Price 10%+",
         apptest::kStock,
         "PRICEPLUS",
         kRowOf42,
         done,
         {"Done!"},
         {kInitConnect, "UPDATE kivtest SET price =  price * 1.10 WHERE code = \"0042\"", kInitConnect, kList}},
    };
    for (const char* button : {"DELETE", "MODIFY", "PRICEPLUS"}) {
        cases.push_back({std::string(button) + " without a selection",
                         apptest::kStock,
                         button,
                         0,
                         [](reltest::QuickAnswers&) {},
                         {},
                         {}});
        cases.push_back(
            {std::string(button) + " on a row without code", apptest::kStock, button, kNoCodeRow, done, {kNoCode}, {}});
    }
    return cases;
}

class SentStatementsTest : public apptest::StockTest {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        root_ = std::make_unique<kivtest::AdminConnection>(true);
        ownId_ = reltest::connectionId(*db_);
    }

    void TearDown() override
    {
        root_.reset();
        apptest::StockTest::TearDown();
    }

    std::unique_ptr<kivtest::AdminConnection> root_;
    std::string ownId_;
};

TEST_F(SentStatementsTest, EachActionSendsExactlyItsStatements)
{
    reltest::StatementLog log(*root_);
    // A connection kept from a first action: each case's connects take it.
    openStockWindow();
    for (const SentCase& c : sentCases()) {
        SCOPED_TRACE(c.name);
        if (kiv::gui::isWindowDefined(apptest::kStock))
            kiv::gui::close(apptest::kStock);
        kivtest::recreateStockTable(*db_);
        insert(kRows);
        if (std::string(c.window) == apptest::kStock) {
            openStockWindow();
            ASSERT_EQ(apptest::gridRows().size(), kRows.size());
            ASSERT_EQ(apptest::gridRows()[kNoCodeRow - 1][0], "");
            ASSERT_EQ(apptest::gridRows()[kRowOf42 - 1][0], "0042");
            kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, c.selectedRow);
        }

        log.clear();
        std::vector<QString> boxes;
        {
            reltest::QuickAnswers answers;
            c.answer(answers);
            apptest::click(c.window, c.button);
            for (const kivtest::SeenBox& box : answers.seen())
                boxes.push_back(box.text);
        }
        EXPECT_EQ(log.programStatements(ownId_), c.sent);
        EXPECT_EQ(boxes, c.boxes);
        apptest::expectNothingOpen();
    }
}

// The server refuses an INSERT (the code is used): the list is read again,
// the dialog comes back as typed, and the corrected item goes out in an
// INSERT of its own.
TEST_F(SentStatementsTest, ARefusedAddIsSentAgainWithTheCorrection)
{
    reltest::StatementLog log(*root_);
    insert(kRows);
    openStockWindow();
    log.clear();
    {
        reltest::QuickAnswers answers;
        answers.thenFill({QStringLiteral("3"), QStringLiteral("Washer"), QStringLiteral("D4"), QStringLiteral("2"),
                          QStringLiteral("0.10")});
        done(answers);
        answers.thenFill({QStringLiteral("43"), std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        done(answers);
        apptest::click(apptest::kStock, "ADD");
        ASSERT_EQ(answers.seen().size(), 2u);
        EXPECT_EQ(answers.seen()[0].icon, "warning");
        EXPECT_EQ(answers.seen()[1].text, "Done!");
    }
    EXPECT_EQ(log.programStatements(ownId_),
              (std::vector<std::string>{
                  kInitConnect, kHighestCode, kInitConnect,
                  "INSERT INTO kivtest SET code = 3 ,price = 0.10 ,stock = 2 ,location = 'D4',description = 'Washer'",
                  kInitConnect, kList, kInitConnect,
                  "INSERT INTO kivtest SET code = 43 ,price = 0.10 ,stock = 2 ,location = 'D4',description = 'Washer'",
                  kInitConnect, kList}));
    apptest::expectNothingOpen();
}

// A list asks each of its servers once per run whether it takes statements;
// a server that is no cluster node is not asked again, and a single server
// never.
TEST_F(SentStatementsTest, AListAsksEachServerOnceWhetherItTakesStatements)
{
    reltest::StatementLog log(*root_);
    kiv::app::connectionSettings().server = "localhost, localhost";
    insert(kRows);
    log.clear();
    openStockWindow();
    EXPECT_EQ(log.programStatements(ownId_), (std::vector<std::string>{kTakesStatements, kList}));

    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, kRowOf42);
    log.clear();
    {
        reltest::QuickAnswers answers;
        done(answers);
        apptest::click(apptest::kStock, "PRICEPLUS");
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_EQ(answers.seen()[0].text, "Done!");
    }
    EXPECT_EQ(log.programStatements(ownId_),
              (std::vector<std::string>{kInitConnect, "UPDATE kivtest SET price =  price * 1.10 WHERE code = \"0042\"",
                                        kInitConnect, kList}));
    apptest::expectNothingOpen();
    apptest::useTestServer();
}

} // namespace
