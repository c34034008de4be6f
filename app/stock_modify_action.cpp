#include "app.h"
#include "stock_cells.h"
#include "stock_item.h"
#include "stock_window.h"

#include "core/text.h"
#include "kivsql/gui_kit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace kiv::app {

namespace {

// An empty cell is a NULL (or an empty text): its entry is shown empty and,
// left so, gives the absent value, so that the column is not written at all.
Value textOrAbsent(std::string text) { return text.empty() ? Value() : Value(std::move(text)); }

// The number of a cell, when an entry of `decimals` decimals shows it exactly.
// Anything else is not shown: accepted unedited, the entry would write back
// what it made of the cell (a DOUBLE's 1e300 read as 1, 1.5 rounded to 2).
std::optional<Decimal> exactNumber(const std::string& cell, int decimals)
{
    const std::optional<Decimal> number = Decimal::parse(cell);
    if (!number || number->withDecimals(decimals) != *number)
        return std::nullopt;
    return number;
}

Value numberOrAbsent(const std::optional<Decimal>& number) { return number ? Value(*number) : Value(); }

} // namespace

void TEST_MODIFY_ACTION()
{
    const std::optional<stock::SelectedItem> item = stock::selectedItem();
    if (!item)
        return;
    const int row = item->row;
    const std::string& code = item->code;

    // One field per column Modify may change, from the row's cell. Every
    // entry is at least as wide as what the row holds, so that nothing shown
    // is cut (rows written by other programs, or raised by "Price 10%+"); a
    // text longer than any entry holds is shown but takes no edit. A number
    // the entry cannot show exactly is not shown at all.
    std::vector<gui::InputField> fields;
    std::vector<std::string_view> columnNames;
    for (std::size_t i = 0; i < stock::kStockColumns.size(); ++i) {
        const stock::StockColumn& column = stock::kStockColumns[i];
        if (!column.editable)
            continue;
        const std::string text = trimmed(stock::cell(row, static_cast<stock::Column>(i + 1)));
        const std::string_view picture = column.entry.picture;
        if (picture.empty()) {
            fields.push_back({std::string(column.label), textOrAbsent(text),
                              Value::number(stock::textLimit(text, column.entry.length)), false});
        } else {
            const std::optional<Decimal> number = exactNumber(text, column.entry.decimals());
            fields.push_back({std::string(column.label), numberOrAbsent(number),
                              Value(stock::widenedPicture(picture, number.value_or(Decimal()))), false});
        }
        columnNames.push_back(column.field);
    }

    // Cancelling gives every field absent, and so would accepting a dialog
    // whose fields all had no value and stayed empty. A row with nothing to
    // show therefore gets an empty first text instead, which tells the two
    // apart; left empty, it is left out below like an absent one.
    const bool nothingShown =
        std::all_of(fields.begin(), fields.end(), [](const gui::InputField& field) { return field.value.isAbsent(); });
    if (nothingShown)
        fields.front().value = Value(std::string());

    // What the dialog shows: the row's values, and after a refused UPDATE
    // what the user typed, for correction, until it is stored or cancelled.
    // What is written is always compared with the row as it was listed.
    std::vector<gui::InputField> shown = fields;
    for (;;) {
        const std::vector<Value> results = gui::inputDialog("Modify (" + code + ")", shown);
        if (results.size() != fields.size()
            || std::all_of(results.begin(), results.end(), [](const Value& v) { return v.isAbsent(); }))
            return;

        // Only what the user changed is written: what the list showed may be
        // older than the row, and writing it back would undo another user's
        // change to a field this user never touched. A value compares as the
        // entry gives it back (10.00 typed over 10.00 is no change), so a field
        // left alone, a NULL left empty and a text too long to edit are left out.
        // No code: an item keeps its code for good. The texts are what the user
        // typed, so a leading "@" is part of them, not an expression.
        ColumnMap columns;
        for (std::size_t i = 0; i < columnNames.size(); ++i)
            if (results[i] != fields[i].value)
                columns.set(std::string(columnNames[i]), results[i]);
        // With nothing to write the server is not asked; the action still ends
        // as every accepted edit does.
        if (columns.empty())
            break;
        const stock::WriteOutcome outcome = stock::updateItem(code, std::move(columns), stock::Texts::Data);
        if (outcome == stock::WriteOutcome::Done)
            break;
        if (outcome != stock::WriteOutcome::Refused)
            return;
        for (std::size_t i = 0; i < shown.size(); ++i)
            shown[i].value = results[i];
    }

    TEST_UPDATE_ACTION();
    stock::selectRow(row);
    showDone();
}

} // namespace kiv::app
