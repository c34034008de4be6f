#pragma once

// The Qt side of the GUI kit, for tests that drive the real widgets (click a
// button, read a grid's model, type into a window's controls). Program code
// goes through gui_kit.h only.

#include <string_view>

class QWidget;

namespace kiv::gui {

// The widget of a window (`control` empty) or of one of its controls, names
// case ignored: the KitWindow, or the QPushButton, QLabel or QTableView of
// the control. nullptr when the window or control is not defined; unlike the
// rest of the kit this is never fatal, so a test can ask whether a window
// has gone. The widget belongs to the kit: do not delete it.
QWidget* widget(std::string_view window, std::string_view control = {});

} // namespace kiv::gui
