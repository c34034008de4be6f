/*
 * Keeps windows, and each window's controls, in lists searched front to back by name. The find
 * functions answer nullptr for what is missing; window() and control() build on them and call
 * fatalError instead. An entry whose QPointer has gone null counts as missing even before it is
 * erased. Entries leave through removeWindow, which runs when a window closes and again when it is
 * destroyed.
 */
#include "guikit/window_registry.h"

#include "core/text.h"
#include "core/text_table.h"
#include "guikit/kit_window.h"

#include <QApplication>

#include <algorithm>

namespace kiv::gui {

namespace {

TextId kindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Button: return TextId::KindButton;
    case ControlKind::Label: return TextId::KindLabel;
    case ControlKind::Grid: break;
    }
    return TextId::KindGrid;
}

} // namespace

WindowEntry* WindowRegistry::findWindow(std::string_view name)
{
    for (const auto& entry : windows_)
        if (entry->window && sameName(entry->name, name))
            return entry.get();
    return nullptr;
}

ControlEntry* WindowRegistry::findControl(std::string_view window, std::string_view control)
{
    WindowEntry* entry = findWindow(window);
    if (!entry)
        return nullptr;
    for (ControlEntry& candidate : entry->controls)
        if (candidate.widget && sameName(candidate.name, control))
            return &candidate;
    return nullptr;
}

WindowEntry& WindowRegistry::window(std::string_view name)
{
    WindowEntry* entry = findWindow(name);
    if (!entry)
        fatalError(text(TextId::WindowNotDefined, name));
    return *entry;
}

ControlEntry& WindowRegistry::control(std::string_view window, std::string_view control)
{
    // Called for its check alone: a missing window is then reported as such, not as a missing
    // control.
    this->window(window);
    ControlEntry* entry = findControl(window, control);
    if (!entry)
        fatalError(text(TextId::ControlNotDefined, control, window));
    return *entry;
}

ControlEntry& WindowRegistry::control(std::string_view window, std::string_view control, ControlKind kind)
{
    ControlEntry& entry = this->control(window, control);
    if (entry.kind != kind)
        fatalError(text(TextId::ControlOfOtherKind, control, window, text(kindName(entry.kind)), text(kindName(kind))));
    return entry;
}

WindowEntry& WindowRegistry::addWindow(std::string_view name, KitWindow* window)
{
    auto entry = std::make_unique<WindowEntry>();
    entry->name = std::string(name);
    entry->window = window;
    entry->object = window;
    // Matters for a window deleted without closing; after a close the entry is already gone. The
    // lambda holds `this`, so the registry has to outlive its windows.
    QObject::connect(window, &QObject::destroyed, [this](QObject* gone) { removeWindow(gone); });
    // Each entry has its own allocation, so a WindowEntry reference survives other windows coming
    // and going.
    windows_.push_back(std::move(entry));
    return *windows_.back();
}

ControlEntry& WindowRegistry::addControl(WindowEntry& window, std::string_view name, ControlKind kind, QWidget* widget)
{
    // The name of a control whose widget is gone can be taken again; lookups skip the dead entry.
    for (const ControlEntry& existing : window.controls)
        if (existing.widget && sameName(existing.name, name))
            fatalError(text(TextId::ControlAlreadyDefined, name, window.name));
    // Controls are held by value: adding one may move the others, so keep no ControlEntry
    // reference across this call.
    window.controls.push_back(ControlEntry{std::string(name), kind, widget});
    return window.controls.back();
}

void WindowRegistry::removeWindow(const QObject* window)
{
    // QPointer has already let go of a window being destroyed, so entries
    // without a window are dropped too.
    std::erase_if(windows_, [window](const std::unique_ptr<WindowEntry>& entry) {
        return entry->window.isNull() || entry->object == window;
    });
}

KitWindow* WindowRegistry::mainWindow()
{
    for (const auto& entry : windows_)
        if (entry->window && entry->window->kind() == WindowKind::Main)
            return entry->window;
    return nullptr;
}

QWidget* WindowRegistry::dialogParent()
{
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible())
        return active;
    return mainWindow();
}

} // namespace kiv::gui
