#include "app.h"
#include "stock_item.h"
#include "stock_window.h"

#include <optional>

namespace kiv::app {

void TEST_PRICEPLUS_ACTION()
{
    const std::optional<stock::SelectedItem> item = stock::selectedItem();
    if (!item)
        return;
    const int row = item->row;
    const std::string& code = item->code;

    // The no-quote marker makes the class send the expression as it stands,
    // so the server raises the stored price, not the one shown.
    ColumnMap columns;
    columns.set("price", Value("@ price * 1.10"));
    if (stock::updateItem(code, std::move(columns), stock::Texts::Expressions) != stock::WriteOutcome::Done)
        return;

    TEST_UPDATE_ACTION();
    stock::selectRow(row);
    showDone();
}

} // namespace kiv::app
