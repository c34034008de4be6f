#include "stock_item.h"

#include "app.h"
#include "scoped_sql.h"
#include "stock_window.h"

namespace kiv::app::stock {

std::string rowCondition(ScopedSql& sql, std::string_view codeText)
{
    std::string condition = "code = \"";
    condition += sql->EscapeText(codeText, '"');
    condition += '"';
    return condition;
}

WriteOutcome updateItem(std::string_view codeText, ColumnMap columns, Texts texts)
{
    // Both callers select again the row they started from; the stock window
    // takes no click while an action runs, so it is still the selected one.
    const int row = selectedRow();
    {
        ScopedSql sql;
        if (texts == Texts::Expressions)
            sql.sendExpressions();
        if (!sql.connect())
            return WriteOutcome::Refused;
        if (!sql->Update(Value(std::string(kTable)), Value(rowCondition(sql, codeText)), Value(std::move(columns)))) {
            const WriteOutcome outcome = sql->lOutcomeUnknown() ? WriteOutcome::Unknown : WriteOutcome::Refused;
            sql.end();
            reloadAfterFailedWrite();
            return outcome;
        }
        // Matched, not changed: a price of 0.00 raised by 10% stays 0.00, and
        // an edit that keeps every value changes nothing, yet both found it.
        if (sql->MatchedRows() != 0)
            return WriteOutcome::Done;
    }
    TEST_UPDATE_ACTION();
    selectRow(row);
    showNotFound();
    return WriteOutcome::NotFound;
}

} // namespace kiv::app::stock
