#include "grid_paint.h"

#include <QCoreApplication>
#include <QWidget>

namespace kiv::bench {

void paintNow(QWidget& window)
{
    // A queued call may queue more (rows announced, then a layout request),
    // so a few rounds; each is cheap when nothing is pending.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    window.repaint();
}

} // namespace kiv::bench
