#include "app.h"
#include "scoped_sql.h"
#include "stock_cells.h"
#include "stock_item.h"
#include "stock_window.h"

#include "kivsql/gui_kit.h"

#include <vector>

namespace kiv::app {

namespace {

// Inserts the item through an SQL object of its own that traces the
// statement. After a failed INSERT the list is read again.
stock::WriteOutcome insertItem(ColumnMap columns)
{
    stock::WriteOutcome outcome = stock::WriteOutcome::Refused;
    {
        ScopedSql sql;
        sql->lTrace = true;
        if (!sql.connect())
            return stock::WriteOutcome::Refused;
        if (sql->Insert(Value(std::string(stock::kTable)), Value(std::move(columns))))
            return stock::WriteOutcome::Done;
        if (sql->lOutcomeUnknown())
            outcome = stock::WriteOutcome::Unknown;
    }
    reloadAfterFailedWrite();
    return outcome;
}

} // namespace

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

    // One field per stock column: numbers start at 0, texts empty. The code
    // entry takes four digits, or as many as the proposal has once the codes
    // passed 9999, so that the proposal is shown and accepted whole.
    std::vector<gui::InputField> fields;
    for (const stock::StockColumn& column : stock::kStockColumns) {
        const stock::ColumnEntry& entry = column.entry;
        if (column.field == stock::stockColumn(stock::kCode).field)
            fields.push_back({std::string(column.label), Value(proposal),
                              Value(stock::widenedPicture(entry.picture, proposal)), false});
        else if (!entry.picture.empty())
            fields.push_back({std::string(column.label), Value::number(0), Value(std::string(entry.picture)), false});
        else
            fields.push_back({std::string(column.label), Value(std::string()), Value::number(entry.length), false});
    }
    // A refused INSERT (a code already used, a value out of range) wrote
    // nothing: the dialog comes back holding what the user typed, to be
    // corrected, until it is stored or the user cancels. One whose outcome
    // is not known is not offered again: its box says to look at the list.
    for (;;) {
        const std::vector<Value> results = gui::inputDialog("Add Item", fields);
        if (results.size() != fields.size() || results[0].isAbsent())
            return;
        ColumnMap columns;
        for (std::size_t i = 0; i < stock::kStockColumns.size(); ++i)
            columns.set(std::string(stock::kStockColumns[i].field), results[i]);
        const stock::WriteOutcome outcome = insertItem(std::move(columns));
        if (outcome == stock::WriteOutcome::Done)
            break;
        if (outcome == stock::WriteOutcome::Unknown)
            return;
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i].value = results[i];
    }

    TEST_UPDATE_ACTION();
    // The last row has the highest code: the new item, unless a higher code
    // was already there.
    if (const int rows = stock::rowCount(); rows >= 1)
        stock::selectRow(rows);
    showDone();
}

} // namespace kiv::app
