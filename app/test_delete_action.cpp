#include "app.h"
#include "scoped_sql.h"
#include "stock_grid.h"

#include "guikit/gui_kit.h"

namespace kiv::app {

void TEST_DELETE_ACTION()
{
    const int row = stock::selectedRow();
    if (row == 0)
        return;
    // The cell as shown, untrimmed; the server reads the quoted text as a number.
    const std::string code = stock::cell(row, stock::kCode);
    if (!stock::isAddressable(code))
        return;
    if (!gui::askYesNo(Value("Sure?"), Value("Delete")))
        return;
    {
        ScopedSql sql;
        if (!sql.connect())
            return;
        if (!sql->Delete(Value(std::string(stock::kTable)), Value(stock::rowCondition(code))))
            return;
    }

    TEST_UPDATE_ACTION();
    if (stock::rowCount() >= 1)
        stock::selectRow(1);
    stock::showDone();
}

} // namespace kiv::app
