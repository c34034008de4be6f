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

} // namespace kiv::gui
