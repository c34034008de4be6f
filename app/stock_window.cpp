/*
 * Builds the stock window from the column and button tables and gives the actions short calls on
 * its grid. An action takes the row and its code from the grid, changes the table, has the list
 * read again and then puts the selection back, because the refill replaces the rows. Rows count
 * from 1, and 0 stands for no selection. No state is kept here: row, count and cell text are read
 * from the grid at each call.
 */
#include "stock_window.h"

#include "core/text.h"
#include "core/text_table.h"
#include "kivsql/gui_kit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kiv::app {

void defineStockWindow()
{
    using namespace stock;
    gui::defineWindow(kWindow, gui::WindowKind::Modal, "Stock", {144, 316, 754, 537});
    std::vector<gui::GridColumn> columns;
    for (const StockColumn& column : kStockColumns)
        columns.push_back({std::string(column.header), column.width, column.align, column.entry.kind()});
    gui::defineGrid(kWindow, kGrid, {50, 20, 700, 400}, columns, gui::Font{"Courier New", 9, false});
    const gui::Font font{"Arial", 9, false};
    for (const StockButton* button : kStockButtons)
        gui::defineButton(kWindow, button->name, button->caption, {button->row, button->column, 100, 28}, font,
                          button->handler);
    // The count, in the free space left of "Update", above the grid.
    gui::defineLabel(kWindow, kCount, "", {14, 20, 400, 22}, false, false, std::nullopt);
    // The keys people expect of a list: a double click or Enter on a row
    // modifies it, Delete deletes it (after the question), F5 is "Update",
    // Ctrl+F looks for a text in the descriptions and locations.
    gui::setGridOnActivate(kWindow, kGrid, TEST_MODIFY_ACTION);
    gui::defineKey(kWindow, kGrid, "Delete", TEST_DELETE_ACTION);
    // Takes the handler from the button's own entry, so the key and the button cannot come to run
    // different actions.
    gui::defineKey(kWindow, "", "F5", kUpdateButton.handler);
    gui::setGridFind(kWindow, kGrid, {kDescription, kLocation});
    gui::defineKey(kWindow, "", "Ctrl+F", [] { gui::openGridFind(kWindow, kGrid); });
    gui::endDefinition(kWindow);
    gui::center(kWindow);
}

void TEST_RELOAD_ACTION()
{
    TEST_UPDATE_ACTION();
    // The row count is also the number of the last row; on an empty list it is 0, which selects
    // nothing.
    stock::selectRow(stock::rowCount());
}

} // namespace kiv::app

namespace kiv::app::stock {

bool isAddressable(std::string_view codeText)
{
    if (!isBlank(codeText))
        return true;
    gui::showInfo(Value(text(TextId::ItemHasNoCode)), Value(std::string()));
    return false;
}

std::optional<SelectedItem> selectedItem()
{
    const int row = selectedRow();
    // No selection ends quietly, while a row without a code goes on to isAddressable(), which
    // shows a box.
    if (row == 0)
        return std::nullopt;
    std::string code = trimmed(cell(row, kCode));
    if (!isAddressable(code))
        return std::nullopt;
    return SelectedItem{row, std::move(code)};
}

int selectedRow() { return gui::gridValue(kWindow, kGrid); }

int rowCount() { return gui::gridItemCount(kWindow, kGrid); }

std::string cell(int row, Column column) { return gui::gridCell(kWindow, kGrid, row, column); }

void selectRow(int row)
{
    gui::setGridValue(kWindow, kGrid, row);
    // The Delete key is defined on the grid, so the focus has to come back here for it to work
    // after an action.
    gui::setFocus(kWindow, kGrid);
}

void showCount(bool notReadAgain)
{
    const int rows = rowCount();
    // Clamped before the cast: a negative count would turn into a huge unsigned number.
    const auto count = static_cast<std::uint64_t>(std::max(rows, 0));
    std::string shown = text(rows == 1 ? TextId::ItemsListedOne : TextId::ItemsListedMany, digitGroups(count));
    // The finished count text becomes the argument of the longer message, so it has to be made
    // first.
    if (notReadAgain)
        shown = text(TextId::ListNotReadAgain, shown);
    gui::setLabelValue(kWindow, kCount, Value(shown));
}

void showNotFound() { gui::showExclamation(Value(text(TextId::ItemNotFound)), Value(std::string())); }

} // namespace kiv::app::stock
