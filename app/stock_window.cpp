#include "stock_window.h"

#include "core/text.h"
#include "core/text_table.h"
#include "kivsql/gui_kit.h"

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
    gui::setFocus(kWindow, kGrid);
}

void showNotFound() { gui::showExclamation(Value(text(TextId::ItemNotFound)), Value(std::string())); }

} // namespace kiv::app::stock
