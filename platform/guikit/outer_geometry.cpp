#include "guikit/outer_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kiv::gui {

QMargins frameMarginsOf(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

QRect centredOnScreen(const QWidget& window, const QSize& outerSize)
{
    const QWindow* handle = window.windowHandle();
    QScreen* screen = handle && handle->screen() ? handle->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    return QRect(
        QPoint(area.x() + (area.width() - outerSize.width()) / 2, area.y() + (area.height() - outerSize.height()) / 2),
        outerSize);
}

void OuterPlacement::place(QWidget& window, const QRect& outer)
{
    outer_ = outer;
    const QMargins margins = frameMarginsOf(window);
    const QRect client = outer_.marginsRemoved(margins);
    // A fixed size would hold the window to the client size of an earlier
    // frame; it follows the frame like the position.
    if (sizing_ == Sizing::Fixed)
        window.setFixedSize(client.size());
    window.setGeometry(client);
    appliedMargins_ = margins;
}

void OuterPlacement::centre(QWidget& window) { place(window, centredOnScreen(window, outer_.size())); }

void OuterPlacement::followFrame(QWidget& window)
{
    if (frameMarginsOf(window) != appliedMargins_)
        place(window, outer_);
}

} // namespace kiv::gui
