// The program against the three-node Galera cluster of scripts/test.sh, with
// the server setting naming the three nodes in order: every action through
// the real windows lands on every node; then node 1 is killed (SIGKILL, as
// a crash), and the next actions go on through node 2 with nothing lost.

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"

#include "support/modal.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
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
        if (kiv::gui::isWindowDefined("Test"))
            kiv::gui::close("Test");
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
                return kiv::gui::setGridValue("Test", "Grid_1", static_cast<int>(i) + 1);
        ADD_FAILURE() << "no row " << shown << " listed";
    }
    void add(const QStringList& item) { act("Test", "ADD", {typing(item)}); }
    void modify(const std::string& shown, const QStringList& fields)
    {
        selectCode(shown);
        act("Test", "MODIFY", {typing(fields)});
    }
    void raisePrice(const std::string& shown)
    {
        selectCode(shown);
        act("Test", "PRICEPLUS", {});
    }
    void remove(const std::string& shown)
    {
        selectCode(shown);
        act("Test", "DELETE", {answering("Sí")});
    }
    void reload()
    {
        kivtest::ModalAnswerer noBox;
        apptest::click("Test", "UPDATE");
    }

    // The rows on each node named, and the list as the window shows it.
    void expectRows(const Rows& rows, const GridRows& listed, const std::vector<std::size_t>& on)
    {
        for (std::size_t node : on)
            EXPECT_EQ(rowsOn(node), rows) << "on node " << node + 1;
        EXPECT_EQ(apptest::gridRows(), listed);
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
    }

    std::vector<Node> nodes_;
    std::string servers_;
    std::vector<std::unique_ptr<kivtest::AdminConnection>> roots_;
    std::unique_ptr<apptest::ScratchDirectory> scratch_;
};

TEST_F(ClusterFailoverTest, EveryActionReachesEveryNodeAndGoesOnThroughNodeTwoWhenNodeOneIsKilled)
{
    const std::vector<long> connectionsBefore{connections(0), connections(1), connections(2)};
    {
        kivtest::ModalAnswerer answerer;
        answerer.then(typing({QString::fromStdString(servers_), QString::fromStdString(kivtest::TestServer::user()),
                              QString::fromStdString(kivtest::TestServer::database()),
                              QString::fromStdString(kivtest::TestServer::password())}));
        apptest::click("Main", "LOGIN");
    }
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

} // namespace
