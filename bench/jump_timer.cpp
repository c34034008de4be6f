/*
 * Times how long the grid takes to jump to its first and last row, by selecting the row directly
 * and by Ctrl+Home and Ctrl+End, until the window is painted. The four kinds of jump take turns in
 * each round, and the medians go into the caller's result.
 */
#include "jump_timer.h"

#include "bench_clock.h"
#include "grid_paint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

namespace kiv::bench {

namespace {

constexpr int kJumps = 7;

double median(std::vector<double> values)
{
    // Sorts its own copy, so the caller's samples keep their order; the list must not be empty.
    // Seven samples give index 3, the true middle.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void pressKey(QAbstractItemView& view, Qt::Key key)
{
    // In a table view Home and End alone move along the row; with Ctrl they
    // go to the first and the last row.
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    // sendEvent returns only after the view has handled the key, so the jump falls within the
    // timed span.
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QApplication::sendEvent(&view, &release);
}

template <typename Action>
double timed(QWidget& window, Action action)
{
    const std::int64_t start = monotonicNanos();
    action();
    paintNow(window);
    return static_cast<double>(monotonicNanos() - start) / 1e9;
}

} // namespace

void measureJumps(QWidget& window, QAbstractItemView& view, int rows, const std::function<void(int)>& selectRow,
                  RouteResult& result)
{
    std::vector<double> first, last, home, end;
    view.setFocus();
    for (int i = 0; i < kJumps; ++i) {
        // The order makes each jump cross the whole list: first to last, Home back, End down
        // again, ready for the next round. Only the very first starts from wherever the selection
        // was.
        first.push_back(timed(window, [&] { selectRow(1); }));
        last.push_back(timed(window, [&] { selectRow(rows); }));
        home.push_back(timed(window, [&] { pressKey(view, Qt::Key_Home); }));
        end.push_back(timed(window, [&] { pressKey(view, Qt::Key_End); }));
    }
    result.firstRowSeconds = median(first);
    result.lastRowSeconds = median(last);
    result.homeKeySeconds = median(home);
    result.endKeySeconds = median(end);
}

} // namespace kiv::bench
