#include "app.h"
#include "stock_grid.h"

#include "core/text.h"

namespace kiv::app {

void TEST_PRICEPLUS_ACTION()
{
    const int row = stock::selectedRow();
    if (row == 0)
        return;
    const std::string code = trimmed(stock::cell(row, stock::kCode));
    if (!stock::isAddressable(code))
        return;

    // The no-quote marker makes the class send the expression as it stands,
    // so the server raises the stored price, not the one shown.
    ColumnMap columns;
    columns.set("price", Value("@ price * 1.10"));
    if (!stock::updateItem(code, std::move(columns), stock::Texts::Expressions))
        return;

    TEST_UPDATE_ACTION();
    stock::selectRow(row);
    stock::showDone();
}

} // namespace kiv::app
