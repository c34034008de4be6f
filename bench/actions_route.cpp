#include "actions_route.h"

#include "stock_window.h"

#include <stdexcept>
#include <string_view>

namespace kiv::bench {

namespace {

// One row per action: its key in the reports, the button that does it (the
// stock window's own table gives the name and caption of its buttons; the
// main window's "Test Library" opens the list) and its label in the report.
struct ActionRow {
    StockAction action;
    const char* key;
    std::string_view button;
    std::string_view label;
};

constexpr ActionRow kActionRows[] = {
    {StockAction::OpenList, "open", "TEST", "Open list (Test Library)"},
    {StockAction::Add, "add", app::stock::kAddButton.name, app::stock::kAddButton.caption},
    {StockAction::Modify, "modify", app::stock::kModifyButton.name, app::stock::kModifyButton.caption},
    {StockAction::Delete, "delete", app::stock::kDeleteButton.name, app::stock::kDeleteButton.caption},
    {StockAction::PricePlus, "priceplus", app::stock::kPricePlusButton.name, app::stock::kPricePlusButton.caption},
    {StockAction::Update, "update", app::stock::kUpdateButton.name, app::stock::kUpdateButton.caption},
};

const ActionRow& rowOf(StockAction action)
{
    for (const ActionRow& row : kActionRows)
        if (row.action == action)
            return row;
    throw std::logic_error("an action without a row");
}

} // namespace

const char* actionKey(StockAction action) { return rowOf(action).key; }

// The texts of the table are literals of the program: each ends in a NUL.
const char* actionButton(StockAction action) { return rowOf(action).button.data(); }

const char* actionLabel(StockAction action) { return rowOf(action).label.data(); }

StockAction actionFromKey(const std::string& key)
{
    for (const ActionRow& row : kActionRows)
        if (key == row.key)
            return row.action;
    throw std::runtime_error("unknown action " + key);
}

} // namespace kiv::bench
