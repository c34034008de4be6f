// The stock list's sort, type-ahead and find on a table of up to a million
// rows: the program's own stock window filled by its own refresh, then each
// column sorted both ways as a click on its header sorts it, keys typed on
// the grid, and texts looked for in the find line. Times are medians of
// several runs, each until the window has been painted again; the memory is
// the most the sort had allocated at once beyond what the list held before
// (counted by this program's operator new, through which every allocation
// of the sort goes), and what it keeps afterwards.
//
//   kiv_grid_sort_bench [--rows N] [--runs R]
//
// Against the server of the environment, as the list-refresh benchmark
// (bench_server.h); scripts/bench.sh list runs it on a throwaway server.
// Targets: a sort within 0.3 s and 16 MB (16,000,000 bytes) more at its
// peak, a key typed within 50 ms, a text looked for within 0.5 s; the exit
// status is 3 when one is missed.

#include "bench_server.h"
#include "grid_paint.h"
#include "program_start.h"
#include "raw_connection.h"
#include "routes.h"
#include "stopwatch.h"
#include "table_loader.h"

#include "app.h"
#include "stock_window.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Bytes allocated through operator new and not yet freed, and the most of
// them at once since the last reset. Each block carries its size in front.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted(std::size_t size)
{
    void* block = std::malloc(size + kHeader);
    if (!block)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const long long live = liveBytes += static_cast<long long>(size);
    long long peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void uncounted(void* pointer) noexcept
{
    if (!pointer)
        return;
    void* block = static_cast<char*>(pointer) - kHeader;
    liveBytes -= static_cast<long long>(*static_cast<std::size_t*>(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* pointer) noexcept { uncounted(pointer); }
void operator delete[](void* pointer) noexcept { uncounted(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { uncounted(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { uncounted(pointer); }

namespace kiv::bench {

namespace {

struct Options {
    std::size_t rows = 1'000'000;
    int runs = 5;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc)
            options.rows = std::stoull(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc)
            options.runs = std::stoi(argv[++i]);
        else
            throw std::runtime_error("usage: kiv_grid_sort_bench [--rows N] [--runs R]");
    }
    if (options.rows < 1 || options.runs < 1)
        throw std::runtime_error("--rows and --runs must be at least 1");
    return options;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Measure {
    double seconds = 0;
    double extraMib = -1; // most allocated at once beyond the start
    double keptMib = -1;  // allocated at the end beyond the start
};

// Runs `step` `runs` times after `prepare`, painting after each.
Measure measure(QWidget& window, int runs, const std::function<void()>& prepare, const std::function<void()>& step)
{
    std::vector<double> times;
    Measure result;
    for (int run = 0; run < runs; ++run) {
        prepare();
        paintNow(window);
        const long long before = liveBytes.load();
        peakBytes = before;
        const Stopwatch watch;
        step();
        paintNow(window);
        times.push_back(watch.seconds());
        result.extraMib = std::max(result.extraMib, static_cast<double>(peakBytes.load() - before) / (1 << 20));
        result.keptMib = static_cast<double>(liveBytes.load() - before) / (1 << 20);
    }
    result.seconds = median(times);
    return result;
}

void typeKeys(QWidget& view, const QString& keys)
{
    for (const QChar key : keys) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
        QApplication::sendEvent(&view, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(key));
        QApplication::sendEvent(&view, &release);
    }
}

std::string selectedText(int column)
{
    const int row = app::stock::selectedRow();
    return row == 0 ? "(none)" : app::stock::cell(row, static_cast<app::stock::Column>(column + 1));
}

// Targets missed, as lines of the report.
std::vector<std::string> missed;

void print(const char* what, const Measure& m, double limitSeconds, const std::string& note = {})
{
    std::printf("%-44s %8.1f ms", what, m.seconds * 1000);
    if (m.extraMib >= 0)
        std::printf("   peak +%6.1f MiB, kept +%5.1f MiB", m.extraMib, m.keptMib);
    if (!note.empty())
        std::printf("   %s", note.c_str());
    std::printf("\n");
    std::fflush(stdout);
    if (limitSeconds > 0 && m.seconds > limitSeconds)
        missed.push_back(std::string(what) + ": over " + std::to_string(limitSeconds * 1000) + " ms");
    constexpr double kPeakLimitMib = 16e6 / (1 << 20);
    if (m.extraMib > kPeakLimitMib)
        missed.push_back(std::string(what) + ": over 16 MB at its peak");
}

int run(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    const BenchServer server = BenchServer::fromEnvironment();
    {
        RawConnection db(server);
        ensureStockRows(db, options.rows);
    }

    startProgram(argc, argv, server);
    app::defineStockWindow();
    gui::show(app::stock::kWindow);
    QWidget& window = *gui::widget(app::stock::kWindow);
    auto& view = *static_cast<QTableView*>(gui::widget(app::stock::kWindow, app::stock::kGrid));
    QHeaderView& header = *view.horizontalHeader();

    Stopwatch refreshWatch;
    app::TEST_UPDATE_ACTION();
    paintNow(window);
    std::printf("%zu rows listed in %.2f s\n\n", static_cast<std::size_t>(app::stock::rowCount()),
                refreshWatch.seconds());
    app::stock::selectRow(app::stock::rowCount() / 2);

    static const char* const kNames[] = {"code", "description", "location", "stock", "price"};
    for (int column = 0; column < 5; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const std::string what = std::string("sort by ") + kNames[column] + (order ? " (down)" : " (up)");
            // From the stored order each time, as a first click sorts; the
            // header's indicator set as a click sets it.
            const Measure m = measure(
                window, options.runs, [&] { header.setSortIndicator(-1, Qt::AscendingOrder); },
                [&] { header.setSortIndicator(column, order); });
            print(what.c_str(), m, 0.3);
        }
    }

    // The type-ahead: into the code column of the stored order (row by row)
    // and into the column sorted by (by halves); a text that no row begins
    // with is the longest look.
    struct Typed {
        const char* what;
        int sortColumn;
        const char* keys;
    };
    const Typed typed[] = {
        {"type-ahead, unsorted code, \"999999\"", -1, "999999"},
        {"type-ahead, unsorted code, no match", -1, "x"},
        {"type-ahead, sorted description, \"tuerca\"", 1, "tuerca"},
        {"type-ahead, sorted description, no match", 1, "qqq"},
        {"type-ahead, sorted price, \"12\"", 4, "12"},
        {"type-ahead, sorted price, no match", 4, "x"},
    };
    for (const Typed& t : typed) {
        header.setSortIndicator(t.sortColumn, Qt::AscendingOrder);
        // Keys a user types one after the other: the slowest of them, each
        // until painted, from a fresh start each run.
        std::vector<double> slowest;
        for (int run = 0; run < options.runs; ++run) {
            app::stock::selectRow(1);
            view.keyboardSearch(QString());
            paintNow(window);
            double longest = 0;
            for (const QChar key : QString::fromUtf8(t.keys)) {
                const Stopwatch watch;
                typeKeys(view, QString(key));
                paintNow(window);
                longest = std::max(longest, watch.seconds());
            }
            slowest.push_back(longest);
        }
        print(t.what, {median(slowest), -1, -1}, 0.05,
              "slowest key; selected: " + selectedText(t.sortColumn < 0 ? 0 : t.sortColumn));
    }

    // The find line: the count of every row that holds the text, and the
    // first of them selected.
    header.setSortIndicator(1, Qt::AscendingOrder);
    gui::openGridFind(app::stock::kWindow, app::stock::kGrid);
    auto* line = window.findChild<QLineEdit*>();
    const char* const texts[] = {"zincado", "nave 3, pasillo 1", "no such text"};
    for (const char* text : texts) {
        const Measure m = measure(
            window, options.runs, [&] { line->clear(); }, [&] { line->setText(QString::fromUtf8(text)); });
        const std::string what = std::string("find \"") + text + "\"";
        print(what.c_str(), {m.seconds, -1, -1}, 0.5, "selected: " + selectedText(1));
    }
    const Measure next = measure(
        window, options.runs, [] {},
        [&] {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(line, &enter);
        });
    print("find, Enter to the next row", {next.seconds, -1, -1}, 0.5);

    // A refresh with the list sorted: the rows read again, then sorted.
    header.setSortIndicator(1, Qt::AscendingOrder);
    const Measure refresh = measure(
        window, std::min(options.runs, 3), [] {}, [] { app::TEST_UPDATE_ACTION(); });
    print("refresh, sorted by description", {refresh.seconds, -1, -1}, 0);
    header.setSortIndicator(-1, Qt::AscendingOrder);
    const Measure plain = measure(
        window, std::min(options.runs, 3), [] {}, [] { app::TEST_UPDATE_ACTION(); });
    print("refresh, unsorted", {plain.seconds, -1, -1}, 0);
    std::printf("\n%s\n", missed.empty() ? "Every target met." : "Targets missed:");
    for (const std::string& line : missed)
        std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
    // Tearing down a million-row grid is not measured.
    std::_Exit(missed.empty() ? 0 : 3);
}

} // namespace

} // namespace kiv::bench

int main(int argc, char** argv)
{
    try {
        return kiv::bench::run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiv_grid_sort_bench: %s\n", error.what());
        return 2;
    }
}
