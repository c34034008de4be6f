// A thousand actions of each kind in one process: refresh, add, modify,
// price raise, delete. Afterwards the server counts as many connections of
// the program as before, no connection or work area of the driver is open,
// the process holds no more files, and its heap has stopped growing.

#include "app.h"
#include "app_test_support.h"
#include "reliability_support.h"

#include "sqltab/sqltab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr int kRounds = 1000;
const QString kYes = QString::fromUtf8("S\u00ed");

std::size_t openFiles()
{
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

// The server ends a session a moment after the client closed it.
int settledProgramConnections(kivtest::AdminConnection& db, int expected)
{
    int count = db.programConnections();
    for (int attempt = 0; attempt < 50 && count != expected; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        count = db.programConnections();
    }
    return count;
}

class LeakTest : public apptest::StockTest {
protected:
    // One action of each kind; the table is back to its one row afterwards.
    void round()
    {
        reltest::QuickAnswers answers;
        apptest::click(apptest::kStock, "UPDATE");
        answers
            .thenFill({QStringLiteral("2"), QStringLiteral("Bolt"), QStringLiteral("A1"), QStringLiteral("5"),
                       QStringLiteral("1.5")})
            .thenBox("Aceptar");
        apptest::click(apptest::kStock, "ADD"); // selects the new row 2
        answers.thenFill({QStringLiteral("Bolt 'M6'"), {}, {}, {}}).thenBox("Aceptar");
        apptest::click(apptest::kStock, "MODIFY");
        answers.thenBox("Aceptar");
        apptest::click(apptest::kStock, "PRICEPLUS");
        answers.thenBox(kYes).thenBox("Aceptar");
        apptest::click(apptest::kStock, "DELETE");
        ASSERT_EQ(answers.seen().size(), 5u);
        for (const kivtest::SeenBox& box : answers.seen())
            if (box.title != "Delete")
                apptest::expectDone(box);
    }
};

TEST_F(LeakTest, AThousandActionsOfEachKindLeaveNothingBehind)
{
    insert({"(1, 'Nut', 'B2', 10, 0.25)"});
    openStockWindow();
    // Warm-up: first-use caches of the client library, Qt and the C library
    // (Qt opens its font files once, for instance), and the connections kept
    // open between actions.
    for (int i = 0; i < 50; ++i)
        ASSERT_NO_FATAL_FAILURE(round());
    const std::size_t files = openFiles();
    const int connections = db_->programConnections();
    EXPECT_LE(connections, 3) << "connections kept open between actions";

    std::vector<std::size_t> heap; // after 250, 500, 750 and 1000 rounds
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kRounds; ++i) {
        ASSERT_NO_FATAL_FAILURE(round()) << "round " << i;
        if (i % 250 == 0)
            heap.push_back(reltest::heapInUse());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d rounds of 5 actions in %.1f s; heap in use after 250, 500, 750, 1000: %zu %zu %zu %zu bytes\n",
                kRounds, seconds, heap[0], heap[1], heap[2], heap[3]);

    EXPECT_EQ(apptest::tableRows(*db_), (std::vector<kivtest::Row>{{"1", "Nut", "B2", "10", "0.25"}}));
    EXPECT_EQ(settledProgramConnections(*db_, connections), connections);
    apptest::expectNothingOpen();
    for (int number = 1; number <= 16; ++number) {
        EXPECT_FALSE(kiv::sqltab::isConnected(number)) << number;
        EXPECT_EQ(kiv::sqltab::area(number), nullptr) << number;
    }
    EXPECT_EQ(openFiles(), files);
    // One block kept per round costs the C library at least 32 bytes: 24 KB
    // over the last 750 rounds. Qt's and the C library's caches move within
    // some 14 KB (measured over 2,500 rounds: up and down between 1.50 and
    // 1.52 MB). In the sanitizer build its leak checker also finds, at exit,
    // any block that nothing points to any more.
    const std::size_t grown = heap[3] > heap[0] ? heap[3] - heap[0] : 0;
    EXPECT_LT(grown, 750u * 24u) << "the heap grows with the actions";
}

} // namespace
