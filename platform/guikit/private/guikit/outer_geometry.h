#pragma once

// Callers place windows by their OUTER rectangle (frame included) while Qt
// places the client area; these turn one into the other with the frame
// margins the platform reports for the window.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kiv::gui {

// The frame margins of a top-level widget; zero while it has no platform window.
QMargins frameMarginsOf(const QWidget& window);

// The outer rectangle moved into the area: whole where it fits, else with
// its top left corner, and so its title bar, inside it.
QRect keptInside(const QRect& outer, const QRect& area);

// The outer rectangle of the given size centred on the window's screen (the
// primary screen while it has none), kept inside the screen's available area.
QRect centredOnScreen(const QWidget& window, const QSize& outerSize);

// The same centred on the owner's outer rectangle, kept inside the available
// area of the window's screen; on the screen while there is no visible owner.
QRect centredOver(const QWidget& window, const QWidget* owner, const QSize& outerSize);

// Where a top-level widget stands, given by its outer rectangle: the client
// area is that rectangle less the frame margins the platform reports. A
// window manager reports the frame only once the window is mapped (the
// offscreen platform at once), so the owner calls followFrame() when the
// window has been shown or moved, and the window is placed again when its
// frame is not the one it was placed with.
class OuterPlacement {
public:
    enum class Sizing {
        Free,  // the user may resize the window
        Fixed, // the client area keeps the size the outer rectangle gives
    };

    explicit OuterPlacement(Sizing sizing = Sizing::Free) : sizing_(sizing) {}

    // The window must have its platform window already (QWidget::create()),
    // so that the first placement accounts for the frame.
    void place(QWidget& window, const QRect& outer);
    // Places it with the same outer size, centred on its screen.
    void centre(QWidget& window);
    // Places it with the same outer size, centred on the owner's window.
    void centreOver(QWidget& window, const QWidget* owner);
    void followFrame(QWidget& window);

private:
    Sizing sizing_;
    QRect outer_;
    QMargins appliedMargins_;
};

} // namespace kiv::gui
