#pragma once

// Everything the GUI kit keeps from one call to the next, in one object:
// the windows by name, the kit's language and the Qt texts installed for it,
// the main window's hook, the loop that the application runs, and the guards
// against running a part of the kit inside itself. GUI thread only, like the
// kit.

#include "guikit/kit_window.h"
#include "guikit/window_registry.h"

#include <QObject>
#include <QPointer>
#include <QTranslator>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiv::gui {

struct KitState {
    // Copies of start()'s arguments: QApplication keeps references to them
    // for its whole life, which outlasts the caller's frame.
    int argc = 0;
    std::vector<char*> argv;

    WindowRegistry registry;

    // setLanguageOverride(); blank: the kit follows the process language.
    std::string languageOverride;
    // Qt's own texts for the kit's language while they are installed.
    std::unique_ptr<QTranslator> translator;

    // What closing the main window does first (setMainWindowClosedHook).
    std::function<void()> mainWindowClosedHook;
    // The window whose activate() runs the application's own event loop.
    QPointer<KitWindow> applicationLoopWindow;

    // processPendingEvents() running (it does not run inside itself), and
    // the filter that keeps the window system's close requests out while it
    // does (made at its first run).
    int pendingEventsDepth = 0;
    std::unique_ptr<QObject> closeRequestFilter;

    // The box of a fatal error is open: a second fatal error raised from its
    // event loop ends the process at once instead of stacking boxes.
    bool fatalErrorBoxOpen = false;
};

// The kit's state, made at the first call.
KitState& kitState();

} // namespace kiv::gui
