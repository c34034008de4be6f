#pragma once

// Times a route's actions as a user meets them: from the button press to the
// "Done!" box painted with the list behind it showing the outcome (Update,
// which shows no box: to the list painted), the first from the press of the
// main window's button to the stock list painted. A window counts as painted
// when the last of its widgets has started painting. Dialogs and boxes are
// answered as soon as they are painted; the moments they wait for their
// answer are the user's, and not counted.
//
// After each action the event loop runs on for a while (four one-way delays
// and 30 ms), so that what the action left on the wire, such as a
// connection's goodbye or an answer that comes back after the box, has
// arrived; then the proxy's round trips and new connections are read, and
// counted for that action.

#include "actions_route.h"
#include "delay_proxy.h"

#include <vector>

namespace kiv::bench {

struct ActionMeasure {
    StockAction action = StockAction::OpenList;
    double seconds = 0;
    int roundTrips = 0;
    int connections = 0; // opened through the proxy
};

// Opens the stock list (the first action, which makes the first connection
// of the process), then runs the actions of `order` on it, then closes it.
// Modify edits the price of the middle row, Price 10%+ raises that of the
// row a quarter down, Delete removes the last row and Add appends one, so
// that the table keeps its size from run to run. Throws std::runtime_error
// when a route failed or showed a box or dialog that the action does not
// show when it succeeds.
std::vector<ActionMeasure> timeActions(ActionsRoute& route, DelayProxy& proxy, const std::vector<StockAction>& order);

} // namespace kiv::bench
