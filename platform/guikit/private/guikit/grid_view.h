#pragma once

// A grid as the user meets it: the table view over the grid's rows
// (grid_model.h) with what a list does besides showing them: sorting by a
// click on a header, the type-ahead, and the find line at its foot. All of
// it works in the order shown; the kit's calls keep counting rows in the
// order they are stored (grid_operations.cpp).

#include "kivsql/gui_kit.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTableView>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QLabel;

namespace kiv::gui {

class GridModel;
class GridFindBar;

// Keys typed within this long of each other add up to one text to look for.
inline constexpr int kTypeAheadPauseMs = 1000;

class GridView : public QTableView {
public:
    GridView(const std::vector<GridColumn>& columns, QWidget* parent);

    GridModel& gridModel() const;
    // Selects view row `row` (from 0) alone, makes it the current row and
    // scrolls it into view.
    void showRow(int row);
    // The view row selected, -1 when none is.
    int selectedRow() const;

    // The columns (from 0) the find line looks in; all when empty.
    void setFindColumns(std::vector<int> columns);
    // Opens the find line, or focuses it when it is open.
    void openFind();
    GridFindBar* findBar() const { return find_; }

protected:
    void keyboardSearch(const QString& search) override;

private:
    QString typed_;
    QElapsedTimer sinceTyped_;
    std::string typedForm_; // typed_ folded, as its column reads it
    int typedFound_ = -1;   // the view row that typed_ found, -1 for none
    std::vector<int> findColumns_;
    QPointer<GridFindBar> find_;
};

// The find line's text: Enter and Shift+Enter step through the rows found,
// Escape closes the bar. All three are taken here, so that none reaches the
// window (where Escape would close a modal window).
class GridFindLine : public QLineEdit {
public:
    GridFindLine(QWidget* parent, std::function<void(bool backwards)> onEnter, std::function<void()> onEscape);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(bool)> onEnter_;
    std::function<void()> onEscape_;
};

// The bar at the foot of a grid: the text looked for and which of how many
// rows hold it. It stands in the lowest rows of the grid's place, which the
// grid gives up while the bar is open, so that it moves or covers nothing
// else of the window.
class GridFindBar : public QWidget {
public:
    GridFindBar(GridView& grid, std::vector<int> columns);

    void setColumns(std::vector<int> columns);
    void open();
    void close();
    GridFindLine& line() const { return *line_; }
    QLabel& count() const { return *count_; }

private:
    // The text changed: rows found again, the first of them from the
    // selected row on selected.
    void search();
    void step(bool backwards);
    // The rows found, worked out again when the grid's rows changed since.
    void ensureFound();
    void showCount();

    GridView& grid_;
    GridFindLine* line_;
    QLabel* count_;
    std::vector<int> columns_;
    QRect gridPlace_;         // the grid's place while the bar is closed
    std::string typed_;       // folded
    std::vector<bool> found_; // by stored row
    std::size_t foundCount_ = 0;
    bool stale_ = false;
};

} // namespace kiv::gui
