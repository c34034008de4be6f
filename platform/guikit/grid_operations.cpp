#include "core/text_table.h"
#include "guikit/grid_model.h"
#include "guikit/grid_take_rows.h"
#include "guikit/grid_view.h"
#include "guikit/kit_state.h"
#include "kivsql/gui_kit.h"

#include <QItemSelectionModel>

#include <string>
#include <utility>

namespace kiv::gui {

namespace {

WindowRegistry& registry() { return kitState().registry; }

GridView& gridView(ControlEntry& grid) { return *static_cast<GridView*>(grid.widget.data()); }

GridModel& gridModel(ControlEntry& grid) { return *static_cast<GridModel*>(gridView(grid).model()); }

// Rows appended since the last flush are announced before any grid operation
// so that every answer counts them.
ControlEntry& flushedGrid(std::string_view window, std::string_view grid)
{
    ControlEntry& entry = registry().control(window, grid, ControlKind::Grid);
    gridModel(entry).flush();
    return entry;
}

void addGridRow(std::string_view window, std::string_view grid, const std::string_view* texts, std::size_t count)
{
    // No flush here: announcing each row on its own is what makes long
    // fills slow; the model queues one announcement for all of them.
    GridModel& model = gridModel(registry().control(window, grid, ControlKind::Grid));
    if (static_cast<int>(count) != model.columnCount())
        fatalError(
            text(TextId::GridItemCount, grid, window, std::to_string(count), std::to_string(model.columnCount())));
    model.appendRow(texts, count);
}

} // namespace

// The kit's row numbers are the rows' stored order; the view may show them
// sorted (grid_model.h), so both ways go through the model's order.
int gridValue(std::string_view window, std::string_view grid)
{
    ControlEntry& entry = flushedGrid(window, grid);
    return gridModel(entry).storedRow(gridView(entry).selectedRow()) + 1;
}

void setGridValue(std::string_view window, std::string_view grid, int row)
{
    ControlEntry& entry = flushedGrid(window, grid);
    GridView& view = gridView(entry);
    const int shown = gridModel(entry).viewRow(row - 1);
    if (shown < 0) {
        view.selectionModel()->clear();
        return;
    }
    view.showRow(shown);
}

int gridItemCount(std::string_view window, std::string_view grid)
{
    return gridModel(flushedGrid(window, grid)).rowCount();
}

std::string gridCell(std::string_view window, std::string_view grid, int row, int column)
{
    return gridModel(flushedGrid(window, grid)).cell(row - 1, column - 1);
}

void gridAddItem(std::string_view window, std::string_view grid, std::initializer_list<std::string_view> texts)
{
    addGridRow(window, grid, texts.begin(), texts.size());
}

void gridAddItem(std::string_view window, std::string_view grid, const std::vector<std::string_view>& texts)
{
    addGridRow(window, grid, texts.data(), texts.size());
}

void gridTakeRows(std::string_view window, std::string_view grid, PackedRows rows, unsigned fieldCount,
                  CellFormat format)
{
    gridModel(registry().control(window, grid, ControlKind::Grid))
        .takeRows(std::move(rows), fieldCount, std::move(format));
}

void gridDeleteAllItems(std::string_view window, std::string_view grid)
{
    gridModel(registry().control(window, grid, ControlKind::Grid)).clear();
}

void setGridFind(std::string_view window, std::string_view grid, const std::vector<int>& columns)
{
    GridView& view = gridView(registry().control(window, grid, ControlKind::Grid));
    std::vector<int> fromZero;
    for (const int column : columns) {
        if (column < 1 || column > view.gridModel().columnCount())
            fatalError(text(TextId::GridNoColumn, grid, window, std::to_string(column)));
        fromZero.push_back(column - 1);
    }
    view.setFindColumns(std::move(fromZero));
}

void openGridFind(std::string_view window, std::string_view grid)
{
    flushedGrid(window, grid);
    gridView(registry().control(window, grid, ControlKind::Grid)).openFind();
}

} // namespace kiv::gui
