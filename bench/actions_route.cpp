#include "actions_route.h"

#include <stdexcept>

namespace kiv::bench {

const char* actionKey(StockAction action)
{
    switch (action) {
    case StockAction::OpenList: return "open";
    case StockAction::Add: return "add";
    case StockAction::Modify: return "modify";
    case StockAction::Delete: return "delete";
    case StockAction::PricePlus: return "priceplus";
    case StockAction::Update: return "update";
    }
    return "";
}

const char* actionButton(StockAction action)
{
    switch (action) {
    case StockAction::OpenList: return "TEST";
    case StockAction::Add: return "ADD";
    case StockAction::Modify: return "MODIFY";
    case StockAction::Delete: return "DELETE";
    case StockAction::PricePlus: return "PRICEPLUS";
    case StockAction::Update: return "UPDATE";
    }
    return "";
}

const char* actionLabel(StockAction action)
{
    switch (action) {
    case StockAction::OpenList: return "Open list (Test Library)";
    case StockAction::Add: return "Add";
    case StockAction::Modify: return "Modify";
    case StockAction::Delete: return "Delete";
    case StockAction::PricePlus: return "Price 10%+";
    case StockAction::Update: return "Update";
    }
    return "";
}

StockAction actionFromKey(const std::string& key)
{
    for (StockAction action : {StockAction::OpenList, StockAction::Add, StockAction::Modify, StockAction::Delete,
                               StockAction::PricePlus, StockAction::Update})
        if (key == actionKey(action))
            return action;
    throw std::runtime_error("unknown action " + key);
}

} // namespace kiv::bench
