#include "app.h"
#include "scoped_sql.h"
#include "stock_item.h"
#include "stock_window.h"

#include "core/text.h"
#include "core/text_table.h"
#include "kivsql/gui_kit.h"

namespace kiv::app {

void TEST_DELETE_ACTION()
{
    const int row = stock::selectedRow();
    if (row == 0)
        return;
    // The cell as shown, untrimmed: a numeric code column reads the quoted
    // text as a number, so its blanks and leading zeros do not matter.
    const std::string code = stock::cell(row, stock::kCode);
    if (!stock::isAddressable(code))
        return;
    // The item as the list shows it, so that the user sees which one goes;
    // Enter answers No.
    const std::string question =
        "Sure?\n\n" + text(TextId::DeleteLoses, trimmed(code), trimmed(stock::cell(row, stock::kDescription)));
    if (!gui::askYesNo(Value(question), Value("Delete"), gui::DefaultAnswer::No))
        return;
    bool deleted = false;
    bool found = false;
    {
        ScopedSql sql;
        if (!sql.connect())
            return;
        deleted = sql->Delete(Value(std::string(stock::kTable)), Value(stock::rowCondition(sql, code)));
        // Read before the object ends: the count is the driver's last request.
        found = deleted && sql->AffectedRows() != 0;
    }
    if (!deleted)
        return reloadAfterFailedWrite();

    TEST_UPDATE_ACTION();
    if (stock::rowCount() >= 1)
        stock::selectRow(1);
    if (found)
        showDone();
    else
        stock::showNotFound();
}

} // namespace kiv::app
