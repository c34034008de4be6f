// The stock list's sort, type-ahead and find on a table of up to a million
// rows: the program's own stock window filled by its own refresh, then each
// column sorted both ways as a click on its header sorts it, keys typed on
// the grid, and texts looked for in the find line. The figures are taken in
// rounds, each figure once a round, and each is the median of its rounds,
// timed until the window has been painted again, beside the refresh's own
// median of the same rounds. The memory is the most the sort had allocated
// at once beyond what the list held before (counted by this program's
// operator new, through which every allocation of the sort goes), and what
// it keeps afterwards.
//
// With --probe and --baseline-probe, each round also runs the refresh probe
// (refresh_probe.cpp) of this commit and of an earlier one, in processes of
// their own and in turns, so that the refresh with the count, the greyed
// list and the progress is held against the refresh before them: by the
// median of the rounds' ratios, each taken within one round.
//
//   kiv_grid_sort_bench [--rows N] [--runs R]
//                       [--probe PATH --baseline-probe PATH [--baseline-name NAME]]
//
// Against the server of the environment, as the list-refresh benchmark
// (bench_server.h); scripts/bench.sh list runs it on a throwaway server.
// Targets: a sort within 0.3 s and 16 MB (16,000,000 bytes) more at its
// peak, a key typed within 50 ms, a text looked for within 0.5 s, Update over
// the full list at most 1.02x the earlier commit's; the exit status is 3 when
// one is missed.

#include "bench_server.h"
#include "child_run.h"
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
    int runs = 7;
    std::string probe;         // kiv_refresh_probe of this commit
    std::string baselineProbe; // the same probe built from an earlier commit
    std::string baselineName;  // that commit, as the report names it
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rows" && hasValue)
            options.rows = std::stoull(argv[++i]);
        else if (arg == "--runs" && hasValue)
            options.runs = std::stoi(argv[++i]);
        else if (arg == "--probe" && hasValue)
            options.probe = argv[++i];
        else if (arg == "--baseline-probe" && hasValue)
            options.baselineProbe = argv[++i];
        else if (arg == "--baseline-name" && hasValue)
            options.baselineName = argv[++i];
        else
            throw std::runtime_error("usage: kiv_grid_sort_bench [--rows N] [--runs R] "
                                     "[--probe PATH --baseline-probe PATH [--baseline-name NAME]]");
    }
    if (options.rows < 1 || options.runs < 1)
        throw std::runtime_error("--rows and --runs must be at least 1");
    if (options.probe.empty() != options.baselineProbe.empty())
        throw std::runtime_error("--probe and --baseline-probe go together");
    return options;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One figure's samples, one per round, and the memory of the worst round.
struct Samples {
    std::vector<double> seconds;
    double extraMib = -1; // most allocated at once beyond the start
    double keptMib = -1;  // allocated at the end beyond the start
};

// Runs `step` once after `prepare`, painting after each, and adds the time
// (and the memory, when `memory`) to `samples`.
void sample(QWidget& window, Samples& samples, const std::function<void()>& prepare, const std::function<void()>& step,
            bool memory = false)
{
    prepare();
    paintNow(window);
    const long long before = liveBytes.load();
    peakBytes = before;
    const Stopwatch watch;
    step();
    paintNow(window);
    samples.seconds.push_back(watch.seconds());
    if (memory) {
        samples.extraMib = std::max(samples.extraMib, static_cast<double>(peakBytes.load() - before) / (1 << 20));
        samples.keptMib = static_cast<double>(liveBytes.load() - before) / (1 << 20);
    }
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

void pressKey(QWidget& widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

std::string selectedText(int column)
{
    const int row = app::stock::selectedRow();
    return row == 0 ? "(none)" : app::stock::cell(row, static_cast<app::stock::Column>(column + 1));
}

// Targets missed, as lines of the report.
std::vector<std::string> missed;

// A figure's line: its median, the same as a share of the refresh's own
// median (the list read again, unsorted, in the same rounds), and its memory.
void print(const std::string& what, const Samples& s, double refreshSeconds, double limitSeconds,
           const std::string& note = {})
{
    const double seconds = median(s.seconds);
    std::printf("%-44s %8.1f ms  %6.1f%% of the refresh", what.c_str(), seconds * 1000, 100 * seconds / refreshSeconds);
    if (s.extraMib >= 0)
        std::printf("   peak +%5.1f MiB, kept +%4.1f MiB", s.extraMib, s.keptMib);
    if (!note.empty())
        std::printf("   %s", note.c_str());
    std::printf("\n");
    std::fflush(stdout);
    if (limitSeconds > 0 && seconds > limitSeconds)
        missed.push_back(what + ": over " + std::to_string(static_cast<int>(limitSeconds * 1000)) + " ms");
    constexpr double kPeakLimitMib = 16e6 / (1 << 20);
    if (s.extraMib > kPeakLimitMib)
        missed.push_back(what + ": over 16 MB at its peak");
}

// The refresh of one commit's program in a process of its own
// (kiv_refresh_probe): the stock window's first fill, and Update over the
// full list.
struct ProbeRuns {
    std::vector<double> first, firstCpu, again, againCpu, peakMib;
};

void runProbe(const std::string& path, std::size_t rows, ProbeRuns& runs)
{
    const ChildRun child = runChild({path});
    if (static_cast<std::size_t>(child.number("rows")) != rows)
        throw std::runtime_error(path + " listed " + child.at("rows") + " rows, not " + std::to_string(rows));
    runs.first.push_back(child.number("first"));
    runs.firstCpu.push_back(child.number("firstCpu"));
    runs.again.push_back(child.number("again"));
    runs.againCpu.push_back(child.number("againCpu"));
    runs.peakMib.push_back(child.number("peakKib") / 1024);
}

// The rounds' ratios of this commit's figure to the earlier one's. Each
// round runs the two one after the other, so a ratio is taken within the
// same stretch of the machine: on a virtual machine a stretch can make every
// refresh a third slower for a while, which a ratio of medians would count.
std::vector<double> ratios(const std::vector<double>& current, const std::vector<double>& baseline)
{
    std::vector<double> result;
    for (std::size_t i = 0; i < current.size() && i < baseline.size(); ++i)
        result.push_back(current[i] / baseline[i]);
    return result;
}

void printProbes(const ProbeRuns& current, const ProbeRuns& baseline, const std::string& baselineName)
{
    const auto line = [](const char* what, const std::string& who, const std::vector<double>& seconds,
                         const std::vector<double>& cpu, const std::vector<double>& peak) {
        std::printf("  %-26s %-12s %8.1f ms   cpu %6.1f ms   peak %5.0f MiB\n", what, who.c_str(),
                    median(seconds) * 1000, median(cpu) * 1000, median(peak));
    };
    std::printf("The refresh in a process of its own, this commit and %s in turns (medians):\n", baselineName.c_str());
    line("first fill of the window", "this commit", current.first, current.firstCpu, current.peakMib);
    line("", baselineName, baseline.first, baseline.firstCpu, baseline.peakMib);
    line("Update over the full list", "this commit", current.again, current.againCpu, current.peakMib);
    line("", baselineName, baseline.again, baseline.againCpu, baseline.peakMib);
    const double first = median(ratios(current.first, baseline.first));
    const double firstCpu = median(ratios(current.firstCpu, baseline.firstCpu));
    const double again = median(ratios(current.again, baseline.again));
    const double againCpu = median(ratios(current.againCpu, baseline.againCpu));
    std::printf("  this commit / %s, the median of the rounds' ratios: first fill %.3fx (cpu %.3fx), "
                "Update %.3fx (cpu %.3fx); target: Update at most 1.02x\n\n",
                baselineName.c_str(), first, firstCpu, again, againCpu);
    std::fflush(stdout);
    if (again > 1.02)
        missed.push_back("Update over the full list: " + std::to_string(again) + "x " + baselineName
                         + "'s, over 1.02x");
}

int run(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    const BenchServer server = BenchServer::fromEnvironment();
    {
        RawConnection db(server);
        ensureStockRows(db, options.rows);
        // Once untimed, so that every round finds the table in the buffer pool.
        db.exec("SELECT * FROM kivtest ORDER BY code");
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
    const std::size_t rows = static_cast<std::size_t>(app::stock::rowCount());
    std::printf("%zu rows listed in %.2f s; %d rounds, each figure the median of its rounds\n\n", rows,
                refreshWatch.seconds(), options.runs);
    std::fflush(stdout);
    if (rows != options.rows)
        throw std::runtime_error("the stock window listed " + std::to_string(rows) + " rows");

    static const char* const kNames[] = {"code", "description", "location", "stock", "price"};
    // The type-ahead: into the code column of the stored order (row by row)
    // and into the column sorted by (by halves); a text that no row begins
    // with is the longest look.
    struct Typed {
        const char* what;
        int sortColumn;
        const char* keys;
    };
    static const Typed kTyped[] = {
        {"type-ahead, unsorted code, \"999999\"", -1, "999999"},
        {"type-ahead, unsorted code, no match", -1, "x"},
        {"type-ahead, sorted description, \"tuerca\"", 1, "tuerca"},
        {"type-ahead, sorted description, no match", 1, "qqq"},
        {"type-ahead, sorted price, \"12\"", 4, "12"},
        {"type-ahead, sorted price, no match", 4, "x"},
    };
    static const char* const kFound[] = {"zincado", "nave 3, pasillo 1", "no such text"};

    Samples refresh, refreshSorted;
    Samples sorts[5][2];
    Samples typeAhead[std::size(kTyped)];
    std::string typedNote[std::size(kTyped)];
    Samples finds[std::size(kFound)];
    std::string foundNote[std::size(kFound)];
    Samples findNext;
    ProbeRuns current, baseline;

    // Every figure once a round, so that a slow moment of the machine falls
    // on all of them alike.
    for (int round = 0; round < options.runs; ++round) {
        if (!options.probe.empty()) {
            const bool baselineFirst = round % 2 == 0;
            runProbe(baselineFirst ? options.baselineProbe : options.probe, rows, baselineFirst ? baseline : current);
            runProbe(baselineFirst ? options.probe : options.baselineProbe, rows, baselineFirst ? current : baseline);
            std::fprintf(stderr, "  round %d of %d: Update over the full list %.0f ms, earlier commit %.0f ms\n",
                         round + 1, options.runs, current.again.back() * 1000, baseline.again.back() * 1000);
        }

        header.setSortIndicator(-1, Qt::AscendingOrder);
        sample(
            window, refresh, [] {}, [] { app::TEST_UPDATE_ACTION(); });
        app::stock::selectRow(app::stock::rowCount() / 2);

        for (int column = 0; column < 5; ++column)
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
                // From the stored order each time, as a first click sorts;
                // the header's indicator set as a click sets it.
                sample(
                    window, sorts[column][order], [&] { header.setSortIndicator(-1, Qt::AscendingOrder); },
                    [&] { header.setSortIndicator(column, order); }, true);

        for (std::size_t i = 0; i < std::size(kTyped); ++i) {
            const Typed& t = kTyped[i];
            header.setSortIndicator(t.sortColumn, Qt::AscendingOrder);
            app::stock::selectRow(1);
            view.keyboardSearch(QString());
            paintNow(window);
            // Keys a user types one after the other: the slowest of them,
            // each until painted.
            double longest = 0;
            for (const QChar key : QString::fromUtf8(t.keys)) {
                const Stopwatch watch;
                typeKeys(view, QString(key));
                paintNow(window);
                longest = std::max(longest, watch.seconds());
            }
            typeAhead[i].seconds.push_back(longest);
            typedNote[i] = "slowest key; selected: " + selectedText(t.sortColumn < 0 ? 0 : t.sortColumn);
        }

        // The find line: the count of every row that holds the text, and
        // the first of them selected. Closed again before the next refresh.
        header.setSortIndicator(1, Qt::AscendingOrder);
        gui::openGridFind(app::stock::kWindow, app::stock::kGrid);
        auto* line = window.findChild<QLineEdit*>();
        for (std::size_t i = 0; i < std::size(kFound); ++i) {
            sample(
                window, finds[i], [&] { line->clear(); }, [&] { line->setText(QString::fromUtf8(kFound[i])); });
            foundNote[i] = "selected: " + selectedText(1);
        }
        line->setText(QString::fromUtf8(kFound[0]));
        sample(
            window, findNext, [] {}, [&] { pressKey(*line, Qt::Key_Return); });
        pressKey(*line, Qt::Key_Escape);
        if (line->isVisible())
            throw std::runtime_error("Escape left the find line open");

        // A refresh with the list sorted: the rows read again, then sorted.
        sample(
            window, refreshSorted, [] {}, [] { app::TEST_UPDATE_ACTION(); });
        std::fprintf(stderr, "  round %d of %d: refresh %.0f ms, sorted %.0f ms\n", round + 1, options.runs,
                     refresh.seconds.back() * 1000, refreshSorted.seconds.back() * 1000);
    }

    if (!options.probe.empty())
        printProbes(current, baseline, options.baselineName.empty() ? "the baseline" : options.baselineName);

    const double refreshSeconds = median(refresh.seconds);
    print("refresh (Update), unsorted", refresh, refreshSeconds, 0);
    print("refresh (Update), sorted by description", refreshSorted, refreshSeconds, 0);
    for (int column = 0; column < 5; ++column)
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
            print(std::string("sort by ") + kNames[column] + (order ? " (down)" : " (up)"), sorts[column][order],
                  refreshSeconds, 0.3);
    for (std::size_t i = 0; i < std::size(kTyped); ++i)
        print(kTyped[i].what, typeAhead[i], refreshSeconds, 0.05, typedNote[i]);
    for (std::size_t i = 0; i < std::size(kFound); ++i)
        print(std::string("find \"") + kFound[i] + "\"", finds[i], refreshSeconds, 0.5, foundNote[i]);
    print("find, Enter to the next row", findNext, refreshSeconds, 0.5);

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
