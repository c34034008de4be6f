// The server away, or the program's connection cut by the server: every
// action shows the class's error box, ends its objects, leaves the window
// usable, and reports no success for a statement the server did not apply;
// once the server is back, "Update" lists the table again.

#include "app.h"
#include "app_test_support.h"
#include "reliability_support.h"
#include "stock_window.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The same three rows in three forms: as SQL values to insert, as the server returns them, and as
// the window's list shows them. They differ in the code column, where a stored "1" is listed as
// "0001", so a change to one row has to be made in all three.
const std::vector<std::string> kRows = {"(1, 'Nut', 'B2', 10, 0.25)", "(2, 'Gear', 'C3', 1, 9.99)",
                                        "(3, 'Bolt', 'A1', 5, 1.50)"};
const std::vector<kivtest::Row> kStored = {
    {"1", "Nut", "B2", "10", "0.25"}, {"2", "Gear", "C3", "1", "9.99"}, {"3", "Bolt", "A1", "5", "1.50"}};
const apptest::GridRows kListed = {
    {"0001", "Nut", "B2", "10", "0.25"}, {"0002", "Gear", "C3", "1", "9.99"}, {"0003", "Bolt", "A1", "5", "1.50"}};

// The accented letter must match the button's label exactly, since boxes are answered by the text
// of the button to press.
const QString kYes = QString::fromUtf8("S\u00ed");

// A proxy on 127.0.0.1 in front of the test server's socket that passes
// everything on, except that the first statement beginning with `cutAt`
// reaches the server and its answer does not come back: the connection is
// cut once the server has answered. The change is made; the program cannot
// know that it was.
class AnswerCutter {
public:
    // The thread starts in the body, not in the initialiser list, because it uses members declared
    // after acceptor_, which must be initialised by then.
    explicit AnswerCutter(std::string cutAt) : cutAt_(std::move(cutAt))
    {
        listener_ = kivtest::listenOnLoopback(port_);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~AnswerCutter()
    {
        // The order matters. The flag ends the loops, each of which looks at it at least every 50
        // ms while idle. The acceptor is joined next because it alone appends to relays_; only
        // then can the vector be walked. The listener is closed last, when nobody polls it any
        // more.
        stopping_ = true;
        acceptor_.join();
        for (std::thread& thread : relays_)
            thread.join();
        ::close(listener_);
    }
    // The running threads hold a pointer to this object, so it must not be copied or moved.
    AnswerCutter(const AnswerCutter&) = delete;
    AnswerCutter& operator=(const AnswerCutter&) = delete;

    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    // True as soon as the statement has been passed to the server, which is shortly before the
    // connection is really closed.
    bool cut() const { return cut_; }

private:
    void acceptLoop()
    {
        while (!stopping_) {
            pollfd watched{listener_, POLLIN, 0};
            // The timeout brings the loop back to stopping_ even if no client ever connects.
            if (::poll(&watched, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // The program may connect more than once during a case, so each connection gets a
            // relay of its own.
            if (client >= 0)
                relays_.emplace_back([this, client] { relay(client); });
        }
    }

    // Carries one connection until either side closes, the cut is due or the proxy stops. It owns
    // both sockets and closes them on every way out.
    void relay(int client)
    {
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = kivtest::TestServer::socket();
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(server);
            ::close(client);
            return;
        }
        // One recv may bring half a packet or several, so the bytes are collected here until a
        // packet is complete.
        std::string fromClient; // bytes of the client's packet being read
        // Local to this relay, so only the connection that carried the statement is cut, while
        // cut_ is shared and keeps the others from cutting a second time.
        bool cutting = false;
        char buffer[16384];
        while (!stopping_) {
            pollfd watched[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(watched, 2, 50) <= 0)
                continue;
            // A hang-up or an error also goes to recv, which then returns 0 or less and ends the
            // loop.
            if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                // The bytes are passed on before they are examined, so the server already has the
                // statement when cutting is set. A partial send counts as a failure, and
                // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would
                // end the test program.
                if (got <= 0 || ::send(server, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got)
                    break;
                fromClient.append(buffer, static_cast<std::size_t>(got));
                // A command starts a packet sequence of its own (number 0);
                // a query is command 3 with the statement's text.
                while (fromClient.size() >= 4) {
                    // The header is three length bytes, lowest first, and the sequence number.
                    // Bytes 05 01 00 give 5 + 256 = 261, so the packet takes 265 bytes with its
                    // header. The casts keep bytes above 127 from turning negative.
                    const std::size_t length = static_cast<unsigned char>(fromClient[0])
                                               | static_cast<unsigned char>(fromClient[1]) << 8
                                               | static_cast<unsigned char>(fromClient[2]) << 16;
                    if (fromClient.size() < 4 + length)
                        break;
                    const std::string payload = fromClient.substr(4, length);
                    // The exchange stands last so that only a matching statement sets the flag,
                    // and it returns false to the first one alone. The comparison is
                    // case-sensitive and starts after the command byte.
                    if (fromClient[3] == 0 && !payload.empty() && payload[0] == 3
                        && payload.compare(1, cutAt_.size(), cutAt_) == 0 && !cut_.exchange(true))
                        cutting = true;
                    fromClient.erase(0, 4 + length);
                }
            }
            if (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
                // The server has answered the statement: it has run.
                if (got <= 0 || cutting || ::send(client, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got)
                    break;
            }
        }
        ::close(server);
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }

    std::string cutAt_;
    int listener_ = -1;
    unsigned port_ = 0;
    // Written by the test's thread and read by the acceptor and the relays; cut_ goes the other
    // way, from a relay to the test. Hence both are atomic.
    std::atomic<bool> stopping_{false};
    std::atomic<bool> cut_{false};
    std::thread acceptor_;
    std::vector<std::thread> relays_;
};

class ServerFaultTest : public apptest::StockTest {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        insert(kRows);
    }

    void TearDown() override
    {
        // A test that failed half way must not leave the server down for the rest.
        kivtest::TestServer::start();
        apptest::StockTest::TearDown();
    }

    // Stops the test server; the test connections go first, they would be cut.
    bool stopServer()
    {
        // From here until startServer() succeeds db_ is null, so a test must not query the table
        // in between.
        db_.reset();
        return kivtest::TestServer::stop();
    }

    void startServer()
    {
        // A failed ASSERT only leaves this function, not the test that called it, and db_ then
        // stays null.
        ASSERT_TRUE(kivtest::TestServer::start());
        db_ = std::make_unique<kivtest::AdminConnection>();
    }

    static void expectConnectionError(const kivtest::SeenBox& box)
    {
        // Only the start is compared: the class's own heading, then the beginning of the client
        // library's message, whose remainder is left open.
        apptest::expectSqlError(box);
        EXPECT_TRUE(box.text.startsWith(QString::fromUtf8("Error de Conexi\u00f3n\nCan't connect")))
            << box.text.toStdString();
    }
};

TEST_F(ServerFaultTest, NotRunningWhenTheStockWindowOpensThenBack)
{
    if (!stopServer())
        GTEST_SKIP() << "the test server cannot be stopped here (run through scripts/test.sh)";

    // Starts with a row that cannot come from the table, so the check for an empty list fails if
    // the step below never ran. The -1 for the selection serves the same purpose.
    apptest::GridRows listedWhileDown{{"not read"}};
    apptest::GridRows listedWhenBack;
    int selectedWhenBack = -1;
    reltest::QuickAnswers answers;
    // Everything is queued before the click on "TEST", because the boxes and the window appear
    // while that click is being handled. The boxes of Add and Update come up while the long step
    // is still running, so their answers are queued after it.
    answers
        .thenBox("Aceptar") // the list refresh of the opening
        .then([&](QWidget*) {
            listedWhileDown = apptest::gridRows();
            apptest::click(apptest::kStock, "ADD");
            apptest::click(apptest::kStock, "UPDATE");
            // Nothing listed, nothing selected: these do nothing at all.
            apptest::click(apptest::kStock, "MODIFY");
            apptest::click(apptest::kStock, "DELETE");
            apptest::click(apptest::kStock, "PRICEPLUS");
            startServer();
            apptest::click(apptest::kStock, "UPDATE");
            listedWhenBack = apptest::gridRows();
            selectedWhenBack = apptest::gridSelection();
            kiv::gui::close(apptest::kStock);
        })
        .thenBox("Aceptar")  // Add
        .thenBox("Aceptar"); // Update
    apptest::click("Main", "TEST");

    // One box each for the opening, Add and the first Update. A fourth would mean that a button
    // without a selected row had tried something, or that the Update after the restart had failed.
    ASSERT_EQ(answers.seen().size(), 3u);
    for (const kivtest::SeenBox& box : answers.seen())
        expectConnectionError(box);
    EXPECT_TRUE(listedWhileDown.empty());
    EXPECT_EQ(listedWhenBack, kListed);
    EXPECT_EQ(selectedWhenBack, 3);
    ASSERT_TRUE(db_);
    EXPECT_EQ(apptest::tableRows(*db_), kStored);
    apptest::expectNothingOpen();
}

// Nothing was written, so the dialog comes back holding what was typed; the
// user gives up.
void cancelTheDialogThatComesBack(reltest::QuickAnswers& answers)
{
    // Must be queued after the answer to the error box, since the dialog returns only once that
    // box is closed.
    answers.then([](QWidget* dialog) { kivtest::pressButton(dialog, QStringLiteral("Cancelar")); });
}

TEST_F(ServerFaultTest, StoppedWhileTheStockWindowIsOpenThenBack)
{
    openStockWindow();
    // The list is read and a row chosen while the server still runs, so that Modify, Delete and
    // the price raise have something to work on.
    kiv::app::stock::selectRow(2);
    if (!stopServer())
        GTEST_SKIP() << "the test server cannot be stopped here (run through scripts/test.sh)";

    struct Step {
        const char* button;
        std::function<void(reltest::QuickAnswers&)> before; // dialogs and questions before the error
        std::function<void(reltest::QuickAnswers&)> after = [](reltest::QuickAnswers&) {};
    };
    // "UPDATE" has to stay last: its failure empties the list, and the steps before it need the
    // selected row.
    const Step steps[] = {
        {"ADD", [](reltest::QuickAnswers&) {}},
        {"MODIFY",
         [](reltest::QuickAnswers& a) {
             a.thenFill({QStringLiteral("Changed"), {}, {}, {}});
         },
         cancelTheDialogThatComesBack},
        {"DELETE", [](reltest::QuickAnswers& a) { a.thenBox(kYes); }},
        {"PRICEPLUS", [](reltest::QuickAnswers&) {}},
        {"UPDATE", [](reltest::QuickAnswers&) {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        reltest::QuickAnswers answers;
        step.before(answers);
        answers.thenBox("Aceptar");
        step.after(answers);
        apptest::click(apptest::kStock, step.button);
        ASSERT_FALSE(answers.seen().empty());
        // The error is the last box, not always the only one: Delete shows its question first.
        expectConnectionError(answers.seen().back());
        EXPECT_TRUE(kiv::gui::isWindowDefined(apptest::kStock));
        apptest::expectNothingOpen();
        if (std::string(step.button) != "UPDATE") {
            EXPECT_EQ(apptest::gridRows(), kListed) << "no reload after a failure";
        }
    }
    EXPECT_TRUE(apptest::gridRows().empty()) << "the failed refresh leaves the list empty";

    startServer();
    apptest::click(apptest::kStock, "UPDATE");
    EXPECT_EQ(apptest::gridRows(), kListed);
    EXPECT_EQ(apptest::tableRows(*db_), kStored) << "nothing was applied while the server was down";
    apptest::expectNothingOpen();
}

// Kills the program's connections from the server's side when the class's
// message window shows "processing" for the n-th time: the connection is
// made, and the statement is about to be sent on it.
class KillBeforeStatement : public QObject {
public:
    KillBeforeStatement(kivtest::AdminConnection& root, std::string except, int atShow)
        : root_(root), except_(std::move(except)), atShow_(atShow), window_(kiv::gui::widget("_KIV_BRIXSQL_"))
    {
        // Without the message window nothing is watched and killed stays 0, which the test reports
        // as a failure. The window must outlive this object.
        if (window_)
            window_->installEventFilter(this);
    }
    ~KillBeforeStatement() override
    {
        if (window_)
            window_->removeEventFilter(this);
    }

    int killed = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The counter stands last in the condition, so only shows with this message are counted,
        // not those made while connecting. For Add with atShow 2, the first show belongs to
        // reading the highest code and the second to the INSERT. Later shows go past the number
        // and kill nothing.
        if (watched == window_ && event->type() == QEvent::Show
            && kiv::gui::labelValue("_KIV_BRIXSQL_", "Message") == "SQL: Procesando..." && ++shows_ == atShow_)
            killed = reltest::killProgramConnections(root_, except_);
        // The event is only observed; the window still gets it and appears as usual.
        return false;
    }

private:
    kivtest::AdminConnection& root_;
    std::string except_;
    int atShow_;
    int shows_ = 0;
    QWidget* window_;
};

// The server ran the statement and its answer was lost with the connection:
// the box says that the change may or may not have been made, and the list,
// read again, shows that it was, so that nobody makes it twice.
TEST_F(ServerFaultTest, AChangeWhoseAnswerIsLostIsReportedAsUnknownAndTheListShowsWhatTheServerHolds)
{
    struct Case {
        const char* name;
        const char* button;
        const char* cutAt;
        std::function<void(reltest::QuickAnswers&)> before;
        std::vector<kivtest::Row> stored;
        apptest::GridRows listed;
    };
    // The price raise adds 1 to the selected Gear, 9.99 to 10.99. In the add case a typed price of
    // 1 is stored as 1.00 and code 9 is listed as 0009.
    const Case cases[] = {
        {"price raise",
         "PRICEPLUS",
         "UPDATE",
         [](reltest::QuickAnswers&) {},
         {{"1", "Nut", "B2", "10", "0.25"}, {"2", "Gear", "C3", "1", "10.99"}, {"3", "Bolt", "A1", "5", "1.50"}},
         {{"0001", "Nut", "B2", "10", "0.25"},
          {"0002", "Gear", "C3", "1", "10.99"},
          {"0003", "Bolt", "A1", "5", "1.50"}}},
        {"add",
         "ADD",
         "INSERT",
         [](reltest::QuickAnswers& a) {
             a.thenFill({QStringLiteral("9"), QStringLiteral("New"), QStringLiteral("N1"), QStringLiteral("1"),
                         QStringLiteral("1")});
         },
         {{"1", "Nut", "B2", "10", "0.25"},
          {"2", "Gear", "C3", "1", "9.99"},
          {"3", "Bolt", "A1", "5", "1.50"},
          {"9", "New", "N1", "1", "1.00"}},
         {{"0001", "Nut", "B2", "10", "0.25"},
          {"0002", "Gear", "C3", "1", "9.99"},
          {"0003", "Bolt", "A1", "5", "1.50"},
          {"0009", "New", "N1", "1", "1.00"}}},
        {"delete",
         "DELETE",
         "DELETE",
         [](reltest::QuickAnswers& a) { a.thenBox(kYes); },
         {{"1", "Nut", "B2", "10", "0.25"}, {"3", "Bolt", "A1", "5", "1.50"}},
         {{"0001", "Nut", "B2", "10", "0.25"}, {"0003", "Bolt", "A1", "5", "1.50"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The changes really reach the table here, so each case needs it built afresh.
        kivtest::recreateStockTable(*db_);
        insert(kRows);
        AnswerCutter cutter(test.cutAt);
        // Set before the window opens, so that all its traffic takes the proxy. The opening's list
        // query does not begin with cutAt and passes; db_ keeps its direct connection.
        kiv::app::connectionSettings().server = cutter.server();
        openStockWindow();
        kiv::app::stock::selectRow(2);
        reltest::QuickAnswers answers;
        test.before(answers);
        answers.thenBox("Aceptar");
        apptest::click(apptest::kStock, test.button);
        EXPECT_TRUE(cutter.cut()) << "the statement never came";
        ASSERT_FALSE(answers.seen().empty());
        apptest::expectSqlError(answers.seen().back());
        EXPECT_TRUE(answers.seen().back().text.endsWith(
            QString::fromUtf8("\nEl cambio puede haberse hecho o no: mire la lista antes de volver a intentarlo.")))
            << answers.seen().back().text.toStdString();
        EXPECT_EQ(apptest::tableRows(*db_), test.stored);
        // The reload goes through the same proxy and succeeds because the cut happens only once.
        EXPECT_EQ(apptest::gridRows(), test.listed) << "the list was not read again";
        apptest::expectNothingOpen();
        kiv::gui::close(apptest::kStock);
        apptest::useTestServer();
    }
}

TEST_F(ServerFaultTest, ConnectionKilledBetweenConnectAndStatement)
{
    kivtest::AdminConnection root(true);
    // Spares the test's own connection, which is needed to read the table after the kill.
    const std::string ownId = reltest::connectionId(*db_);
    openStockWindow();
    ASSERT_NE(kiv::gui::widget("_KIV_BRIXSQL_"), nullptr);

    struct Case {
        const char* name;
        const char* button;
        int atShow; // which statement of the action loses its connection
        std::function<void(reltest::QuickAnswers&)> before;
        std::function<void(reltest::QuickAnswers&)> after = [](reltest::QuickAnswers&) {};
    };
    const Case cases[] = {
        {"list refresh", "UPDATE", 1, [](reltest::QuickAnswers&) {}},
        {"add, reading the highest code", "ADD", 1, [](reltest::QuickAnswers&) {}},
        {"add, the INSERT", "ADD", 2,
         [](reltest::QuickAnswers& a) {
             a.thenFill({QStringLiteral("9"), QStringLiteral("New"), QStringLiteral("N1"), QStringLiteral("1"),
                         QStringLiteral("1")});
         },
         cancelTheDialogThatComesBack},
        {"modify", "MODIFY", 1,
         [](reltest::QuickAnswers& a) {
             a.thenFill({QStringLiteral("Changed"), {}, {}, {}});
         },
         cancelTheDialogThatComesBack},
        {"delete", "DELETE", 1, [](reltest::QuickAnswers& a) { a.thenBox(kYes); }},
        {"price raise", "PRICEPLUS", 1, [](reltest::QuickAnswers&) {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Every round starts from row 2, whatever the refresh at the end of the previous one left
        // selected.
        kiv::app::stock::selectRow(2);
        {
            // Lives only in this inner block, so the filter is gone before the "UPDATE" below,
            // which must succeed.
            KillBeforeStatement kill(root, ownId, test.atShow);
            reltest::QuickAnswers answers;
            test.before(answers);
            answers.thenBox("Aceptar");
            test.after(answers);
            apptest::click(apptest::kStock, test.button);
            EXPECT_GE(kill.killed, 1) << "no connection was cut";
            ASSERT_FALSE(answers.seen().empty());
            apptest::expectSqlError(answers.seen().back());
            EXPECT_FALSE(answers.seen().back().text.startsWith(QString::fromUtf8("Error de Conexi\u00f3n")))
                << "the connection was made; the statement failed";
        }
        EXPECT_TRUE(kiv::gui::isWindowDefined(apptest::kStock));
        apptest::expectNothingOpen();
        EXPECT_EQ(apptest::tableRows(*db_), kStored) << "a statement that was cut off changed the table";

        reltest::QuickAnswers none;
        // A new connection must work at once after the kill. This also fills the list again after
        // the refresh case, so that the next round has a row to select.
        apptest::click(apptest::kStock, "UPDATE");
        EXPECT_EQ(apptest::gridRows(), kListed);
    }
}

} // namespace
