#include "app.h"
#include "stock_grid.h"

#include "core/text.h"
#include "guikit/gui_kit.h"

#include <optional>
#include <vector>

namespace kiv::app {

void TEST_MODIFY_ACTION()
{
    const std::optional<stock::SelectedItem> item = stock::selectedItem();
    if (!item)
        return;
    const int row = item->row;
    const std::string& code = item->code;
    const std::string description = trimmed(stock::cell(row, stock::kDescription));
    const std::string location = trimmed(stock::cell(row, stock::kLocation));
    const Decimal stockCount = Decimal::leadingNumber(trimmed(stock::cell(row, stock::kStock)));
    const Decimal price = Decimal::leadingNumber(trimmed(stock::cell(row, stock::kPrice)));

    // Every entry is at least as wide as what the row holds: a narrower one
    // would cut a longer description, a stock above 9999 or a price above
    // 999999.99 (rows written by other programs, or raised by "Price 10%+")
    // and write the cut value back although the user never touched it.
    const std::vector<Value> results = gui::inputDialog(
        "Modify (" + code + ")",
        {
            {"Description:", Value(description), Value::number(stock::textLimit(description, 32)), false},
            {"Location", Value(location), Value::number(stock::textLimit(location, 32)), false},
            {"Stock", Value(stockCount), Value(stock::wholePicture(stockCount, 4)), false},
            {"Price", Value(price), Value(stock::pricePicture(price)), false},
        });
    if (results.size() != 4 || results[0].isAbsent())
        return;

    // No code: an item keeps its code for good. The texts are what the user
    // typed, so a leading "@" is part of them, not an expression.
    ColumnMap columns;
    columns.set("description", results[0]);
    columns.set("location", results[1]);
    columns.set("stock", results[2]);
    columns.set("price", results[3]);
    if (!stock::updateItem(code, std::move(columns), stock::Texts::Data))
        return;

    TEST_UPDATE_ACTION();
    stock::selectRow(row);
    stock::showDone();
}

} // namespace kiv::app
