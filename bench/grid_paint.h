#pragma once

class QWidget;

namespace kiv::bench {

// What the event loop does right after an action returns: deliver what the
// action left queued (the grid's one announcement of its new rows, the
// view's delayed layout) and paint the window. Returns once the window has
// been painted, so that a measurement can stop there.
void paintNow(QWidget& window);

} // namespace kiv::bench
