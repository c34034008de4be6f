#pragma once

// Medians of repainting a grid after a jump to its first and to its last
// row, taken alternately so that both see the same machine.

#include "routes.h"

#include <functional>

class QAbstractItemView;
class QWidget;

namespace kiv::bench {

// `selectRow(n)` selects row n (1-based) as the route's own interface does;
// the keys go to the view as a user's would. Fills the four jump fields.
void measureJumps(QWidget& window, QAbstractItemView& view, int rows, const std::function<void(int)>& selectRow,
                  RouteResult& result);

} // namespace kiv::bench
