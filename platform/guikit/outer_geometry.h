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

// The outer rectangle of the given size centred on the window's screen (the
// primary screen while it has none), inside the screen's available area.
QRect centredOnScreen(const QWidget& window, const QSize& outerSize);

} // namespace kiv::gui
