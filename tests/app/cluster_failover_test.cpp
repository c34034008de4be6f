// The program against the three-node Galera cluster of scripts/test.sh, with
// the server setting naming the three nodes in order: node 1 cut off from
// the others, drained by its operator and stopped, each in turn, while the
// actions go on through node 2; then every action through the real windows
// lands on every node; then node 1 is killed (SIGKILL, as a crash), and the
// next actions go on through node 2 with nothing lost. And a change whose
// answer never came (stopped at the wait limit while a node hangs, or lost
// with node 1 killed during its commit) is shown as not known, and the list
// read after it is what every node ends up holding.

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"
#include "kivsql/sql.h"
#include "kivsql/work_area.h"
#include "sqltab/sqltab.h"

#include "support/modal.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Rows = std::vector<kivtest::Row>;
using GridRows = apptest::GridRows;

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether the process is there and not a zombie: a server that is not our
// child is reaped by whoever adopted it, maybe late.
bool processRuns(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

// Whether something listens on the TCP port of 127.0.0.1.
bool portAccepts(const std::string& port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return accepted;
}

// One node of the cluster: its SQL port for the program, its root socket and
// pid file for the test.
struct Node {
    std::string port;
    std::string socket;
    std::string pidFile;
};

constexpr const char* kRejoin = ": the cluster is not whole (node 1 killed by an earlier run? scripts/test.sh "
                                "starts it again between its runs with mariadb_cluster_rejoin)";

class ClusterFailoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string ports = env("KIVTEST_CLUSTER_PORTS");
        if (ports.empty())
            GTEST_SKIP() << "no cluster: KIVTEST_CLUSTER_PORTS (P1,P2,P3) and KIVTEST_CLUSTER_DIR are set by "
                            "scripts/test.sh, which starts one";
        const std::string dir = env("KIVTEST_CLUSTER_DIR");
        ASSERT_FALSE(dir.empty()) << "KIVTEST_CLUSTER_DIR not set";
        std::istringstream list(ports);
        std::string port;
        for (int n = 1; std::getline(list, port, ','); ++n) {
            const std::string node = dir + "/n" + std::to_string(n);
            nodes_.push_back({port, node + "/s.sock", node + "/data/mariadbd.pid"});
        }
        ASSERT_EQ(nodes_.size(), 3u) << "KIVTEST_CLUSTER_PORTS: " << ports;
        // A test of this run may have killed a node already: scripts/test.sh
        // starts it again between its runs, but within one run the order of
        // the tests is ctest's to choose.
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            if (!processRuns(pidOf(n))) {
                ASSERT_NO_FATAL_FAILURE(rejoin(n, dir));
            }
        }
        for (const Node& node : nodes_) {
            servers_ += (servers_.empty() ? "" : ",") + std::string("127.0.0.1:") + node.port;
            roots_.push_back(std::make_unique<kivtest::AdminConnection>(node.socket, kivtest::TestServer::database()));
            // A read waits until the node has applied what the cluster
            // committed before it: the check sees every write, wherever made.
            ASSERT_EQ(roots_.back()->exec("SET SESSION wsrep_sync_wait = 1"), 0u) << node.socket << kRejoin;
        }
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            ASSERT_EQ(wsrepState(i), "3 Synced") << "node " << i + 1 << kRejoin;
        apptest::startUpOnce();
        scratch_ = std::make_unique<apptest::ScratchDirectory>();
    }

    void TearDown() override
    {
        if (kiv::gui::isWindowDefined(apptest::kStock))
            kiv::gui::close(apptest::kStock);
        apptest::useTestServer();
        roots_.clear();
        scratch_.reset();
    }

    std::string status(std::size_t node, const std::string& name)
    {
        return roots_[node]
            ->scalar("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '" + name + "'")
            .value_or("?");
    }
    std::string wsrepState(std::size_t node)
    {
        return status(node, "WSREP_CLUSTER_SIZE") + " " + status(node, "WSREP_LOCAL_STATE_COMMENT");
    }
    // Connections the node has accepted so far (the test's own stay open).
    long connections(std::size_t node) { return std::stol(status(node, "CONNECTIONS")); }

    Rows rowsOn(std::size_t node)
    {
        return roots_[node]->query("SELECT code, description, location, stock, price FROM kivtest ORDER BY code");
    }

    // Answers the modal widgets of one click in order, the last one the
    // "Done!" box that ends a successful action.
    void act(const std::string& window, const std::string& button, std::vector<std::function<void(QWidget*)>> steps)
    {
        SCOPED_TRACE(window + " " + button);
        kivtest::ModalAnswerer answerer;
        for (auto& step : steps)
            answerer.then(std::move(step));
        answerer.thenBox("Aceptar");
        apptest::click(window, button);
        ASSERT_FALSE(answerer.seen().empty());
        apptest::expectDone(answerer.seen().back());
        apptest::expectNothingOpen();
    }
    static std::function<void(QWidget*)> typing(QStringList texts)
    {
        return [texts](QWidget* dialog) { apptest::fillAndAccept(dialog, texts); };
    }
    static std::function<void(QWidget*)> answering(const char* button)
    {
        return [button](QWidget* box) { kivtest::pressButton(box, button); };
    }

    void selectCode(const std::string& shown)
    {
        const GridRows rows = apptest::gridRows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i][0] == shown)
                return kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, static_cast<int>(i) + 1);
        ADD_FAILURE() << "no row " << shown << " listed";
    }
    void add(const QStringList& item) { act(apptest::kStock, "ADD", {typing(item)}); }
    void modify(const std::string& shown, const QStringList& fields)
    {
        selectCode(shown);
        act(apptest::kStock, "MODIFY", {typing(fields)});
    }
    void raisePrice(const std::string& shown)
    {
        selectCode(shown);
        act(apptest::kStock, "PRICEPLUS", {});
    }
    void remove(const std::string& shown)
    {
        selectCode(shown);
        act(apptest::kStock, "DELETE", {answering("Sí")});
    }
    void reload()
    {
        kivtest::ModalAnswerer noBox;
        apptest::click(apptest::kStock, "UPDATE");
    }

    // The rows on each node named, and the list as the window shows it.
    void expectRows(const Rows& rows, const GridRows& listed, const std::vector<std::size_t>& on)
    {
        for (std::size_t node : on)
            EXPECT_EQ(rowsOn(node), rows) << "on node " << node + 1;
        EXPECT_EQ(apptest::gridRows(), listed);
    }

    // Names the nodes in the settings dialog and makes the table anew.
    void useCluster()
    {
        kivtest::ModalAnswerer answerer;
        answerer.then(typing({QString::fromStdString(servers_), QString::fromStdString(kivtest::TestServer::user()),
                              QString::fromStdString(kivtest::TestServer::database()),
                              QString::fromStdString(kivtest::TestServer::password())}));
        apptest::click("Main", "LOGIN");
    }

    // The node's state as SHOW STATUS gives it, which a node answers also
    // when it takes no other statement; a connection of its own each time.
    std::string shownState(std::size_t node)
    {
        kivtest::AdminConnection root(nodes_[node].socket, "");
        const std::vector<kivtest::Row> rows =
            root.query("SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_cluster_size', 'wsrep_local_state_comment', "
                       "'wsrep_ready')");
        std::map<std::string, std::string> values;
        for (const kivtest::Row& row : rows)
            values[row[0].value_or("?")] = row[1].value_or("?");
        return values["wsrep_cluster_size"] + " " + values["wsrep_local_state_comment"] + " " + values["wsrep_ready"];
    }
    // Waits until the three nodes are one cluster again, synced and ready.
    void expectWholeAgain()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        std::vector<std::string> states(3);
        for (;;) {
            bool whole = true;
            for (std::size_t i = 0; i < 3; ++i) {
                states[i] = shownState(i);
                whole = whole && states[i] == "3 Synced ON";
            }
            if (whole || std::chrono::steady_clock::now() >= limit)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        for (std::size_t i = 0; i < 3; ++i)
            ASSERT_EQ(states[i], "3 Synced ON") << "node " << i + 1;
    }

    long pidOf(std::size_t node)
    {
        std::ifstream file(nodes_[node].pidFile);
        long pid = 0;
        file >> pid;
        return pid;
    }

    static void rejoin(std::size_t node, const std::string& dir)
    {
        const std::string control = env("KIVTEST_SERVER_CTL");
        ASSERT_FALSE(control.empty()) << "KIVTEST_SERVER_CTL names scripts/test-server-ctl.sh";
        const std::string scripts = control.substr(0, control.rfind('/'));
        const std::string command = "bash -c '. \"" + scripts + "/mariadb.sh\" && mariadb_cluster_rejoin \"" + dir
                                    + "\" " + std::to_string(node + 1) + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void killNode(std::size_t node)
    {
        std::ifstream file(nodes_[node].pidFile);
        long pid = 0;
        ASSERT_TRUE(file >> pid) << "no pid in " << nodes_[node].pidFile;
        roots_[node].reset();
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0) << "node " << node + 1 << ", pid " << pid;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (processRuns(pid) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(processRuns(pid)) << "node " << node + 1 << " still runs";
        // The first thread of a process ends before the others: its sockets
        // close with the last. Gone means that its port refuses.
        while (portAccepts(nodes_[node].port) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(portAccepts(nodes_[node].port)) << "node " << node + 1 << " still listens";
    }

    std::vector<Node> nodes_;
    std::string servers_;
    std::vector<std::unique_ptr<kivtest::AdminConnection>> roots_;
    std::unique_ptr<apptest::ScratchDirectory> scratch_;
};

// Node 1 accepts the login but answers every statement with 1047: cut off
// from the primary component, drained by its operator, or stopped (and for
// a while after it goes on). The list comes from node 2, and every action
// succeeds there; a node that failed is tried after the others for a while,
// so that a stopped one does not cost each action its connect timeout. Each
// fault in a process of its own: the driver remembers the failed node.
class NodeOneCannotTakeStatementsTest : public ClusterFailoverTest {
protected:
    enum class Fault { CutOff, Drained, Stopped };

    // A test that failed half way must not leave node 1 faulty for the rest.
    void TearDown() override
    {
        if (!nodes_.empty()) {
            if (const long pid = pidOf(0); pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGCONT);
            const std::string heal = "mariadb --no-defaults -uroot -S '" + nodes_[0].socket
                                     + "' -e \"SET GLOBAL wsrep_reject_queries = NONE; SET GLOBAL "
                                       "wsrep_provider_options = 'gmcast.isolate=0'\" >/dev/null 2>&1";
            [[maybe_unused]] const int ignored = std::system(heal.c_str());
        }
        ::setenv("KIVSQL_OPTION_FILE", "", 1);
        ClusterFailoverTest::TearDown();
    }

    void passOverNodeOne(Fault fault)
    {
        // A stopped node accepts the TCP connection and says nothing: the
        // connect timeout is what it costs, once.
        std::ofstream(scratch_->path() + "/options.cnf") << "[client]\nconnect-timeout=2\n";
        ::setenv("KIVSQL_OPTION_FILE", (scratch_->path() + "/options.cnf").c_str(), 1);
        useCluster();
        act("Main", "CREATE_TABLE", {answering("S\u00ed")});
        kiv::app::defineStockWindow();
        reload();
        add({"1", "Nut", "B2", "10", "10.00"});

        long stopped = 0;
        switch (fault) {
        case Fault::CutOff: {
            EXPECT_EQ(roots_[0]->exec("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'"), 0u);
            // Until the others have seen it go, node 1 still thinks itself
            // part of the cluster, and so do they.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while ((shownState(0) != "1 Initialized OFF" || shownState(1) != "2 Synced ON")
                   && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            EXPECT_EQ(shownState(0), "1 Initialized OFF");
            EXPECT_EQ(shownState(1), "2 Synced ON");
            break;
        }
        case Fault::Drained: {
            EXPECT_EQ(roots_[0]->exec("SET GLOBAL wsrep_reject_queries = ALL"), 0u);
            // Named alone, the node is used as named, and its refusal
            // reaches the user with a line to act on, worded for what was
            // asked: the list is a read.
            kiv::app::connectionSettings().server = "127.0.0.1:" + nodes_[0].port;
            kivtest::ModalAnswerer answerer;
            answerer.thenBox("Aceptar");
            apptest::click(apptest::kStock, "UPDATE");
            EXPECT_EQ(answerer.seen().size(), 1u);
            if (!answerer.seen().empty()) {
                apptest::expectSqlError(answerer.seen().back());
                EXPECT_TRUE(answerer.seen().back().text.endsWith(
                    QString::fromUtf8("\nEl servidor no puede responder ahora; int\u00e9ntelo m\u00e1s tarde.")))
                    << answerer.seen().back().text.toStdString();
            }
            kiv::app::connectionSettings().server = servers_;
            break;
        }
        case Fault::Stopped:
            stopped = pidOf(0);
            ASSERT_GT(stopped, 0);
            ASSERT_EQ(::kill(static_cast<pid_t>(stopped), SIGSTOP), 0);
            break;
        }

        const auto started = std::chrono::steady_clock::now();
        reload();
        EXPECT_EQ(apptest::gridRows(), (GridRows{{"0001", "Nut", "B2", "10", "10.00"}})) << "the list from node 2";
        add({"2", "Washer", "E5", "100", "0.10"});
        modify("0002", {"Spring washer", "E6", "90", "0.20"});
        raisePrice("0002");
        add({"3", "Spare", "Z9", "1", "1.00"});
        remove("0003");
        reload();
        const Rows rows{{"1", "Nut", "B2", "10", "10.00"}, {"2", "Spring washer", "E6", "90", "0.22"}};
        expectRows(rows, {{"0001", "Nut", "B2", "10", "10.00"}, {"0002", "Spring washer", "E6", "90", "0.22"}}, {1, 2});
        // Node 1 cost its connect timeout at most once, not on every action.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));

        switch (fault) {
        case Fault::CutOff: {
            kivtest::AdminConnection root(nodes_[0].socket, "");
            EXPECT_EQ(root.exec("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'"), 0u);
            break;
        }
        case Fault::Drained: {
            kivtest::AdminConnection root(nodes_[0].socket, "");
            EXPECT_EQ(root.exec("SET GLOBAL wsrep_reject_queries = NONE"), 0u);
            break;
        }
        case Fault::Stopped: ::kill(static_cast<pid_t>(stopped), SIGCONT); break;
        }
        ::setenv("KIVSQL_OPTION_FILE", "", 1);
        ASSERT_NO_FATAL_FAILURE(expectWholeAgain());
        kivtest::AdminConnection nodeOne(nodes_[0].socket, kivtest::TestServer::database());
        EXPECT_EQ(nodeOne.query("SELECT code, description, location, stock, price FROM kivtest ORDER BY code"), rows)
            << "node 1 caught up";
    }
};

TEST_F(NodeOneCannotTakeStatementsTest, CutOffFromTheOthers) { passOverNodeOne(Fault::CutOff); }
TEST_F(NodeOneCannotTakeStatementsTest, DrainedByItsOperator) { passOverNodeOne(Fault::Drained); }
TEST_F(NodeOneCannotTakeStatementsTest, Stopped) { passOverNodeOne(Fault::Stopped); }

// A Price 10%+ whose commit waits on a hung node 3: the cluster commits a
// change it has begun to replicate even when its connection is killed, so
// the program cannot say that it was cancelled. The box says that it may or
// may not have been made, and the list read after it shows what the nodes
// hold once the cluster has settled, so that the user does not raise the
// price twice.
class UnansweredChangeTest : public ClusterFailoverTest {
protected:
    void TearDown() override
    {
        if (!nodes_.empty())
            for (std::size_t node : {std::size_t{1}, std::size_t{2}})
                if (const long pid = pidOf(node); pid > 0)
                    ::kill(static_cast<pid_t>(pid), SIGCONT);
        kiv::SQL::SetWaitLimit(std::chrono::seconds(30));
        ClusterFailoverTest::TearDown();
    }

    void listOneItem()
    {
        useCluster();
        act("Main", "CREATE_TABLE", {answering("S\u00ed")});
        kiv::app::defineStockWindow();
        reload();
        add({"1", "Nut", "B2", "10", "10.00"});
    }

    // Presses Price 10%+ on the item, which fails: the one box it shows.
    kivtest::SeenBox raiseUnanswered()
    {
        selectCode("0001");
        kivtest::ModalAnswerer answerer;
        answerer.thenBox("Aceptar");
        apptest::click(apptest::kStock, "PRICEPLUS");
        apptest::expectNothingOpen();
        EXPECT_EQ(answerer.seen().size(), 1u);
        if (answerer.seen().empty())
            return {};
        const kivtest::SeenBox box = answerer.seen().back();
        apptest::expectSqlError(box);
        EXPECT_TRUE(box.text.endsWith(
            QString::fromUtf8("\nEl cambio puede haberse hecho o no: mire la lista antes de volver a intentarlo.")))
            << box.text.toStdString();
        return box;
    }

    // The item as the list shows it, on each node named once the cluster is
    // whole again; its price is 10.00 or 11.00, the same everywhere.
    void expectListedAsHeld(const GridRows& listed, const std::vector<std::size_t>& survivors)
    {
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_TRUE(listed[0][4] == "10.00" || listed[0][4] == "11.00") << listed[0][4];
        ASSERT_NO_FATAL_FAILURE(expectWholeAgain());
        const Rows held{{"1", "Nut", "B2", "10", listed[0][4]}};
        for (std::size_t node : survivors)
            EXPECT_EQ(rowsOn(node), held) << "on node " << node + 1 << ", listed " << listed[0][4];
    }
};

TEST_F(UnansweredChangeTest, StoppedAtTheWaitLimitWhileNodeThreeHangs)
{
    listOneItem();
    const long hung = pidOf(2);
    ASSERT_GT(hung, 0);
    kiv::SQL::SetWaitLimit(std::chrono::seconds(2));
    ASSERT_EQ(::kill(static_cast<pid_t>(hung), SIGSTOP), 0);
    const kivtest::SeenBox box = raiseUnanswered();
    EXPECT_TRUE(box.text.contains("2 s")) << box.text.toStdString();
    const GridRows listed = apptest::gridRows();
    ::kill(static_cast<pid_t>(hung), SIGCONT);
    kiv::SQL::SetWaitLimit(std::chrono::seconds(30));
    // Node 1 took the change; node 3 was left behind and catches up.
    expectListedAsHeld(listed, {0, 1, 2});
}

TEST_F(UnansweredChangeTest, LostWithNodeOneKilledDuringItsCommit)
{
    listOneItem();
    const long one = pidOf(0);
    const long hung = pidOf(2);
    ASSERT_GT(one, 0);
    ASSERT_GT(hung, 0);
    // Node 3 hangs for a moment, long enough for the commit on node 1 to be
    // waiting on it when node 1 is killed; then it goes on, and nodes 2 and 3
    // go on without node 1.
    ASSERT_EQ(::kill(static_cast<pid_t>(hung), SIGSTOP), 0);
    std::thread faults([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(static_cast<pid_t>(one), SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(static_cast<pid_t>(hung), SIGCONT);
    });
    roots_[0].reset();
    raiseUnanswered();
    faults.join();
    const GridRows listed = apptest::gridRows();
    // Node 1 is not brought back here: the next test's set-up does that.
    ASSERT_FALSE(listed.empty()) << "the list was read again from node 2";
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0][4] == "10.00" || listed[0][4] == "11.00") << listed[0][4];
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((shownState(1) != "2 Synced ON" || shownState(2) != "2 Synced ON")
           && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const Rows held{{"1", "Nut", "B2", "10", listed[0][4]}};
    for (std::size_t node : {std::size_t{1}, std::size_t{2}})
        EXPECT_EQ(rowsOn(node), held) << "on node " << node + 1 << ", listed " << listed[0][4];
}

TEST_F(ClusterFailoverTest, EveryActionReachesEveryNodeAndGoesOnThroughNodeTwoWhenNodeOneIsKilled)
{
    const std::vector<long> connectionsBefore{connections(0), connections(1), connections(2)};
    useCluster();
    ASSERT_EQ(kiv::app::connectionSettings().server, servers_);
    act("Main", "CREATE_TABLE", {answering("Sí")});
    kiv::app::defineStockWindow();
    reload();
    add({"1", "Nut", "B2", "10", "10.00"});
    add({"2", "Bolt", "A1", "5", "1.50"});
    add({"3", "Gear", "C3", "1", "9.99"});
    modify("0002", {"Big bolt", "D4", "7", "20.00"});
    raisePrice("0001");
    remove("0003");
    reload();
    expectRows({{"1", "Nut", "B2", "10", "11.00"}, {"2", "Big bolt", "D4", "7", "20.00"}},
               {{"0001", "Nut", "B2", "10", "11.00"}, {"0002", "Big bolt", "D4", "7", "20.00"}}, {0, 1, 2});
    EXPECT_GT(connections(0), connectionsBefore[0]) << "node 1, first in the setting, takes the connections";
    EXPECT_EQ(connections(1), connectionsBefore[1]) << "node 2 is not tried while node 1 answers";
    EXPECT_EQ(connections(2), connectionsBefore[2]);

    killNode(0);
    if (HasFatalFailure())
        return;
    const std::vector<long> survivorsBefore{0, connections(1), connections(2)};
    // At once, as a user would go on: a write waits on node 2 until the
    // cluster has left node 1 behind (some seconds), within the program's
    // wait limit.
    add({"4", "Washer", "E5", "100", "0.10"});
    add({"5", "Spring", "F6", "3", "2.00"});
    modify("0001", {"Hex nut", "B3", "12", "10.50"});
    raisePrice("0002");
    remove("0005");
    reload();
    expectRows({{"1", "Hex nut", "B3", "12", "10.50"},
                {"2", "Big bolt", "D4", "7", "22.00"},
                {"4", "Washer", "E5", "100", "0.10"}},
               {{"0001", "Hex nut", "B3", "12", "10.50"},
                {"0002", "Big bolt", "D4", "7", "22.00"},
                {"0004", "Washer", "E5", "100", "0.10"}},
               {1, 2});
    EXPECT_GT(connections(1), survivorsBefore[1]) << "node 2, the next in the setting, takes the connections";
    EXPECT_EQ(connections(2), survivorsBefore[2]) << "node 3 is not tried while node 2 answers";
    EXPECT_EQ(wsrepState(1), "2 Synced");
    EXPECT_EQ(wsrepState(2), "2 Synced");
}

// Connections kept by earlier objects, taken side by side with a new login:
// in the list's order (never a later node's while an earlier one would be
// tried first by a new login), a read after a change made on another node
// waits for the node to apply it, and a node that hangs costs one connect
// timeout however many connections are kept to it.
class KeptConnectionsOfAListTest : public ClusterFailoverTest {
protected:
    void SetUp() override
    {
        ClusterFailoverTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::ofstream(scratch_->path() + "/options.cnf") << "[client]\nconnect-timeout=2\n";
        ::setenv("KIVSQL_OPTION_FILE", (scratch_->path() + "/options.cnf").c_str(), 1);
        kiv::sqltab::closeIdleConnections();
        ASSERT_EQ(roots_[0]->exec("CREATE TABLE IF NOT EXISTS kept_items (code INT PRIMARY KEY, price INT)"), 0u);
        ASSERT_EQ(roots_[0]->exec("REPLACE INTO kept_items VALUES (1, 10)"), 0u);
    }
    void TearDown() override
    {
        if (!nodes_.empty())
            if (const long pid = pidOf(0); pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGCONT);
        for (kiv::SQL& sql : objects_)
            if (!sql.isDestroyed())
                sql.Destroy();
        kiv::sqltab::closeIdleConnections();
        if (!roots_.empty()) {
            roots_[0]->exec("SET GLOBAL wsrep_reject_queries = NONE");
            roots_[0]->exec("DROP TABLE IF EXISTS kept_items");
        }
        ::setenv("KIVSQL_OPTION_FILE", "", 1);
        ClusterFailoverTest::TearDown();
    }

    kiv::SQL& connected(const std::string& server)
    {
        kiv::SQL& sql = objects_.emplace_back();
        sql.New();
        sql.lShowMsgs = false;
        EXPECT_TRUE(sql.Connect(server, kivtest::TestServer::user(), kivtest::TestServer::password(),
                                kivtest::TestServer::database()))
            << sql.cErrorDetail();
        return sql;
    }
    static std::string scalar(kiv::SQL& sql, const std::string& query)
    {
        if (!sql.Select(query, "one"))
            return "error " + std::to_string(sql.nErrorNumber());
        const kiv::WorkArea* area = sql.Area("one");
        std::string value = area && area->rowCount() > 0 ? std::string(area->fieldText(0)) : "(no row)";
        sql.CloseAreas();
        return value;
    }
    std::string nodePort(std::size_t node) const { return nodes_[node].port; }

    std::deque<kiv::SQL> objects_;
};

TEST_F(KeptConnectionsOfAListTest, AreTakenInTheListsOrderAndReadWhatWasJustWrittenElsewhere)
{
    // Node 1 drained: the change is made on node 2, and the connection to
    // node 2 is kept.
    ASSERT_EQ(roots_[0]->exec("SET GLOBAL wsrep_reject_queries = ALL"), 0u);
    kiv::SQL& writer = connected(servers_);
    ASSERT_EQ(scalar(writer, "SELECT @@port"), nodePort(1));
    ASSERT_TRUE(writer.Exec("UPDATE kept_items SET price = 11 WHERE code = 1")) << writer.cErrorDetail();
    writer.Destroy();
    // Node 1 back, and known to answer again (a connect to it alone): a new
    // login takes it first.
    ASSERT_EQ(roots_[0]->exec("SET GLOBAL wsrep_reject_queries = NONE"), 0u);
    connected("127.0.0.1:" + nodePort(0)).Destroy();

    kiv::SQL& reader = connected(servers_);
    const std::string fromKeptPort = scalar(reader, "SELECT @@port");
    EXPECT_EQ(scalar(reader, "SELECT @@SESSION.wsrep_sync_wait"), "1")
        << "the read after a change made on node 2 waits until node 1 has applied it";
    EXPECT_EQ(scalar(reader, "SELECT price FROM kept_items WHERE code = 1"), "11");
    reader.Destroy();
    kiv::sqltab::closeIdleConnections();
    kiv::SQL& fresh = connected(servers_);
    EXPECT_EQ(fromKeptPort, scalar(fresh, "SELECT @@port")) << "the node a new login takes";
    EXPECT_EQ(fromKeptPort, nodePort(0));
}

TEST_F(KeptConnectionsOfAListTest, ANodeThatHangsCostsOneConnectTimeoutHoweverManyAreKeptToIt)
{
    kiv::SQL& first = connected(servers_);
    kiv::SQL& second = connected(servers_);
    ASSERT_EQ(scalar(first, "SELECT @@port"), nodePort(0));
    ASSERT_EQ(scalar(second, "SELECT @@port"), nodePort(0));
    first.Destroy();
    second.Destroy();
    const long hung = pidOf(0);
    ASSERT_GT(hung, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(hung), SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    kiv::SQL& next = connected(servers_);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(scalar(next, "SELECT @@port"), nodePort(1));
    // One connect timeout (2 s) for node 1, then node 2 at once; each kept
    // connection asked on its own would add one more.
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    next.Destroy();
    ASSERT_EQ(::kill(static_cast<pid_t>(hung), SIGCONT), 0);
    ASSERT_NO_FATAL_FAILURE(expectWholeAgain());
}

} // namespace
