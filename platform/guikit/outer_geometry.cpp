#include "guikit/outer_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kiv::gui {

QMargins frameMarginsOf(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

namespace {

QRect availableArea(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    QScreen* screen = handle && handle->screen() ? handle->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

QRect centredIn(const QRect& around, const QSize& outerSize)
{
    return QRect(QPoint(around.x() + (around.width() - outerSize.width()) / 2,
                        around.y() + (around.height() - outerSize.height()) / 2),
                 outerSize);
}

} // namespace

QRect keptInside(const QRect& outer, const QRect& area)
{
    // Within the area where it fits; where it does not, its top left corner
    // (and so the title bar, which the user needs to move it) is.
    const auto coordinate = [](int at, int size, int start, int length) {
        return size > length ? start : std::clamp(at, start, start + length - size);
    };
    return QRect(QPoint(coordinate(outer.x(), outer.width(), area.x(), area.width()),
                        coordinate(outer.y(), outer.height(), area.y(), area.height())),
                 outer.size());
}

QRect centredOnScreen(const QWidget& window, const QSize& outerSize)
{
    const QRect area = availableArea(window);
    return keptInside(centredIn(area, outerSize), area);
}

QRect centredOver(const QWidget& window, const QWidget* owner, const QSize& outerSize)
{
    if (!owner || !owner->isVisible())
        return centredOnScreen(window, outerSize);
    return keptInside(centredIn(owner->frameGeometry(), outerSize), availableArea(window));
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

void OuterPlacement::centreOver(QWidget& window, const QWidget* owner)
{
    place(window, centredOver(window, owner, outer_.size()));
}

void OuterPlacement::followFrame(QWidget& window)
{
    if (frameMarginsOf(window) != appliedMargins_)
        place(window, outer_);
}

} // namespace kiv::gui
