#pragma once

// Showing the kit's windows and running their event loops (show, hide,
// activate, close and the other operations of gui_kit.h on whole windows),
// and the ending that every window shares.

class QWidget;

namespace kiv::gui {

class KitWindow;

// What closing a kit window does (KitWindow's closing hook): its name is
// free at once, closing the main window runs the main-window-closed hook,
// and the loop that waits for the window ends.
void windowClosed(KitWindow& window);

// The one way the kit deletes a window that has closed (its own windows,
// the input dialog, the message boxes): deleteLater(), once the loop that
// waited for the window has returned, so that no event handler of the
// window is still running when it goes. A window that no loop waits for asks
// for it when it closes, and Qt deletes it once the event being handled
// (a click of one of its own buttons, say) has returned. Whoever ran a
// window's loop calls this after it: nothing of the window is running any
// more, so the deletion is carried out before this returns, and the caller
// goes on with the window gone. Does nothing for a window already gone.
void deleteAfterLoop(QWidget* window);

} // namespace kiv::gui
