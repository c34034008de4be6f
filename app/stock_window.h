#pragma once

// The stock window: its definition (the grid made from the stock columns,
// stock_columns.h, and the buttons of the table below), and the window as its
// actions see it: the names of the window, its grid and the table it lists,
// the selected row and the item it shows, and the boxes that end an action
// on it.

#include "app.h"
#include "stock_columns.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::app::stock {

inline constexpr std::string_view kWindow = "Test";
inline constexpr std::string_view kGrid = "Grid_1";
inline constexpr std::string_view kTable = "kivtest";
// The label above the grid that says how many items the list holds.
inline constexpr std::string_view kCount = "COUNT";

// A button of the stock window: its control name, caption, place (row and
// column in the client area; every button is 100 by 28) and handler.
struct StockButton {
    std::string_view name;
    std::string_view caption;
    int row = 0;
    int column = 0;
    void (*handler)() = nullptr;
};

// "Update" runs TEST_RELOAD_ACTION (refresh, then select the last row); the
// list refresh itself, which every record action runs after its change, is
// TEST_UPDATE_ACTION (stock_update_action.cpp).
inline constexpr StockButton kUpdateButton{"UPDATE", "Update", 10, 620, TEST_RELOAD_ACTION};
inline constexpr StockButton kDeleteButton{"DELETE", "Delete", 460, 240, TEST_DELETE_ACTION};
inline constexpr StockButton kAddButton{"ADD", "Add", 460, 20, TEST_ADD_ACTION};
inline constexpr StockButton kModifyButton{"MODIFY", "Modify", 460, 130, TEST_MODIFY_ACTION};
inline constexpr StockButton kPricePlusButton{"PRICEPLUS", "Price 10%+", 460, 350, TEST_PRICEPLUS_ACTION};
// In the order of definition, which is the tab order after the grid.
inline constexpr std::array<const StockButton*, 5> kStockButtons{&kUpdateButton, &kDeleteButton, &kAddButton,
                                                                 &kModifyButton, &kPricePlusButton};

// Grid access on the stock window.
int selectedRow();
int rowCount();
std::string cell(int row, Column column);
// Selects the row (none for 0 or a row past the end) and focuses the grid.
void selectRow(int row);
// Writes the number of items listed into the count label, the process
// language's way ("1.000.002 artículos"); `notReadAgain`: and that the list
// is the one read before, its new read having been cancelled.
void showCount(bool notReadAgain = false);

// False, after telling the user why in an information box, when the code text
// is empty: such a row has a NULL code and no condition on code addresses it
// (code = "" would match code 0 instead).
bool isAddressable(std::string_view codeText);

// The selected row and its code, trimmed, for an action that changes that
// item; nothing when no row is selected, or when the row has no code (after
// telling the user, as isAddressable does).
struct SelectedItem {
    int row = 0;
    std::string code;
};
std::optional<SelectedItem> selectedItem();

// The exclamation box that ends, in place of "Done!", an action whose
// statement matched no row: nothing was changed.
void showNotFound();

} // namespace kiv::app::stock
