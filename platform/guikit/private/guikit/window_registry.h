#pragma once

// The kit's one map from names to widgets: windows by name, their controls by
// name within the window, case ignored. Qt parents own the widgets; an entry
// only points at them and goes away when its window closes or is destroyed.

#include "kivsql/gui_kit.h"

#include <QPointer>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kiv::gui {

class KitWindow;

enum class ControlKind { Button, Label, Grid };

struct ControlEntry {
    std::string name;
    ControlKind kind;
    QPointer<QWidget> widget;
};

struct WindowEntry {
    std::string name;
    QPointer<KitWindow> window;
    // The same window as a plain object, to find its entry while it is being
    // destroyed: by then it is no KitWindow any more, and reading `window`
    // would cast it to one.
    const QObject* object = nullptr;
    std::vector<ControlEntry> controls;
    QPointer<QWidget> lastInTabOrder;
};

// The kit's one registry is part of its state (kitState().registry).
class WindowRegistry {
public:
    // nullptr when there is no such window or control.
    WindowEntry* findWindow(std::string_view name);
    ControlEntry* findControl(std::string_view window, std::string_view control);

    // Fatal (fatalError) when there is no such window or control, or when the
    // control is of another kind.
    WindowEntry& window(std::string_view name);
    ControlEntry& control(std::string_view window, std::string_view control);
    ControlEntry& control(std::string_view window, std::string_view control, ControlKind kind);

    // Registers a window; the name must be free. The entry goes away by itself
    // when the window is destroyed.
    WindowEntry& addWindow(std::string_view name, KitWindow* window);
    // Registers a control of a window; fatal when the window already has a
    // control of that name.
    ControlEntry& addControl(WindowEntry& window, std::string_view name, ControlKind kind, QWidget* widget);
    // Frees the name of a window (its controls' names with it).
    void removeWindow(const QObject* window);

    KitWindow* mainWindow();
    // The window a modal box or dialog belongs to: the active window, else
    // the main window, else none.
    QWidget* dialogParent();

private:
    std::vector<std::unique_ptr<WindowEntry>> windows_;
};

} // namespace kiv::gui
