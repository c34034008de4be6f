#include "app.h"
#include "scoped_sql.h"
#include "stock_cells.h"
#include "stock_window.h"

#include "kivsql/gui_kit.h"

#include <vector>

namespace kiv::app {

void TEST_ADD_ACTION()
{
    Decimal proposal;
    {
        ScopedSql sql;
        if (!sql.connect())
            return;
        if (!sql->Select("SELECT code FROM kivtest ORDER BY code DESC LIMIT 1", stock::kTable))
            return;
        proposal = stock::proposedCode(sql->Area(stock::kTable));
    }

    // The code entry takes four digits, or as many as the proposal has once
    // the codes passed 9999, so that the proposal is shown and accepted whole.
    const Value textLimit = Value::number(32);
    const std::vector<Value> results =
        gui::inputDialog("Add Item", {
                                         {"Code:", Value(proposal), Value(stock::wholePicture(proposal, 4)), false},
                                         {"Description:", Value(std::string()), textLimit, false},
                                         {"Location", Value(std::string()), textLimit, false},
                                         {"Stock", Value::number(0), Value("9999"), false},
                                         {"Price", Value::number(0), Value("999999.99"), false},
                                     });
    if (results.size() != 5 || results[0].isAbsent())
        return;

    ColumnMap columns;
    columns.set("code", results[0]);
    columns.set("description", results[1]);
    columns.set("location", results[2]);
    columns.set("stock", results[3]);
    columns.set("price", results[4]);
    bool inserted = false;
    {
        ScopedSql sql;
        sql->lTrace = true;
        if (!sql.connect())
            return;
        inserted = sql->Insert(Value(std::string(stock::kTable)), Value(std::move(columns)));
    }
    if (!inserted)
        return reloadAfterFailedWrite();

    TEST_UPDATE_ACTION();
    // The last row has the highest code: the new item, unless a higher code
    // was already there.
    if (const int rows = stock::rowCount(); rows >= 1)
        stock::selectRow(rows);
    showDone();
}

} // namespace kiv::app
