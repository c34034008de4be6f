#pragma once

// The stock window as its actions see it: the names of the window, its grid
// and the table it lists, the grid's columns, the selected row and the item
// it shows, and the boxes that end an action on it.

#include <optional>
#include <string>
#include <string_view>

namespace kiv::app::stock {

inline constexpr std::string_view kWindow = "Test";
inline constexpr std::string_view kGrid = "Grid_1";
inline constexpr std::string_view kTable = "kivtest";

// Grid columns, from 1 as the grid counts them.
enum Column { kCode = 1, kDescription, kLocation, kStock, kPrice };

// Grid access on the stock window.
int selectedRow();
int rowCount();
std::string cell(int row, Column column);
// Selects the row (none for 0 or a row past the end) and focuses the grid.
void selectRow(int row);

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
