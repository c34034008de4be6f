#include "guikit/window_loops.h"

#include "guikit/grid_model.h"
#include "guikit/kit_state.h"
#include "guikit/kit_window.h"
#include "kivsql/gui_kit.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTableView>
#include <QThread>
#include <QWindow>

#include <memory>

namespace kiv::gui {

namespace {

WindowRegistry& registry() { return kitState().registry; }

// Shows the window and paints it before returning; grids announce their
// pending rows first so the paint shows them. Only the window system's
// housekeeping runs meanwhile: a click that waits in the queue must not start
// another action in the middle of the one that shows a progress window.
// The guard is taken by value: the registry entry that a caller may pass
// can go away while events run here.
void showAndPaint(QPointer<KitWindow> window) // NOLINT(performance-unnecessary-value-param)
{
    constexpr auto kNoInput = QEventLoop::ExcludeUserInputEvents;
    for (QTableView* view : window->findChildren<QTableView*>())
        if (auto* model = dynamic_cast<GridModel*>(view->model()))
            model->flush();
    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    if (window->kind() == WindowKind::Popup) {
        // Kept above the window the user works in, which may be a modal
        // window standing above the popup's owner.
        QWidget* above = previouslyActive ? previouslyActive->window() : nullptr;
        if (above && above != window && above->windowHandle()) {
            window->winId();
            window->windowHandle()->setTransientParent(above->windowHandle());
            // Where the user looks: on that window, not in the middle of
            // the screen, which may be far from it.
            window->centreOver(above);
        }
    }
    window->show();
    if (window->kind() != WindowKind::Popup)
        window->activateWindow();
    QCoreApplication::processEvents(kNoInput);
    if (!window)
        return;
    // A popup must leave the focus where the user works. Window managers
    // honour WA_ShowWithoutActivating; platforms that activate every shown
    // window (the offscreen one does) get the previous window back.
    if (window->kind() == WindowKind::Popup && previouslyActive && previouslyActive != window
        && QApplication::activeWindow() == window) {
        previouslyActive->activateWindow();
        QCoreApplication::processEvents(kNoInput);
        if (!window)
            return;
    }
    window->followFrame();
    window->repaint();
}

// Swallows the close requests of the window system while the program waits.
class CloseGuard : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Of the user's input, lets through only what goes to one button, and to the
// window that holds it on the way there; the rest is dropped.
class OnlyToButton : public QObject {
public:
    explicit OnlyToButton(QWidget* button) : button_(button) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!isUserInput(event->type()))
            return false;
        if (!button_)
            return true;
        return watched != button_.data() && watched != button_->window()->windowHandle();
    }

private:
    static bool isUserInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::InputMethod: return true;
        default: return false;
        }
    }

    QPointer<QWidget> button_;
};

// Runs the pending events with `filter` installed beside the guard against
// close requests, not inside another such run.
void runPendingEvents(QEventLoop::ProcessEventsFlags flags, QObject* filter)
{
    KitState& state = kitState();
    // A timer's callback run from here may wait on the server itself; that
    // wait does not process events again, which could run the same callback
    // a second time inside the first.
    if (state.pendingEventsDepth > 0 || !QCoreApplication::instance())
        return;
    if (!state.closeRequestFilter)
        state.closeRequestFilter = std::make_unique<CloseGuard>();
    ++state.pendingEventsDepth;
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(state.closeRequestFilter.get());
    if (filter)
        application->installEventFilter(filter);
    QCoreApplication::processEvents(flags);
    if (filter)
        application->removeEventFilter(filter);
    application->removeEventFilter(state.closeRequestFilter.get());
    --state.pendingEventsDepth;
}

} // namespace

void windowClosed(KitWindow& window)
{
    KitState& state = kitState();
    // The name is free as soon as the window closes, even while activate()
    // still has to return.
    state.registry.removeWindow(&window);
    if (window.kind() == WindowKind::Main && state.mainWindowClosedHook)
        state.mainWindowClosedHook();
    if (&window == state.applicationLoopWindow)
        QCoreApplication::exit(0);
    else if (QEventLoop* loop = window.loop())
        loop->exit(0);
    else
        window.deleteLater(); // no loop waits for it (see deleteAfterLoop)
}

void deleteAfterLoop(QWidget* window)
{
    if (!window)
        return;
    window->deleteLater();
    // Left to itself, Qt would carry the deletion out only when events are
    // next processed, and one asked for at this very level only when told
    // to: it is carried out now, so that the caller goes on with the window
    // gone.
    QCoreApplication::sendPostedEvents(window, QEvent::DeferredDelete);
}

void center(std::string_view window) { registry().window(window).window->centreOnScreen(); }

void show(std::string_view window) { showAndPaint(registry().window(window).window); }

void hide(std::string_view window) { registry().window(window).window->hide(); }

void resize(std::string_view window, int width, int height) { registry().window(window).window->resize(width, height); }

bool isVisible(std::string_view window) { return registry().window(window).window->isVisible(); }

void close(std::string_view window) { registry().window(window).window->close(); }

void setMainWindowClosedHook(std::function<void()> hook) { kitState().mainWindowClosedHook = std::move(hook); }

void processPendingEvents() { runPendingEvents(QEventLoop::ExcludeUserInputEvents, nullptr); }

void processPendingEvents(std::string_view window, std::string_view stopButton)
{
    // A popup, as a tool window, takes clicks above a modal window too.
    OnlyToButton onlyToButton(registry().control(window, stopButton).widget);
    runPendingEvents(QEventLoop::AllEvents, &onlyToButton);
}

void activate(std::string_view name)
{
    KitState& state = kitState();
    QPointer<KitWindow> window = state.registry.window(name).window;
    if (window->loop() || window == state.applicationLoopWindow) {
        showAndPaint(window); // already waited for further down the stack
        return;
    }
    // The main window runs the application's loop unless some loop already
    // runs (a test, or a program that started its own): then a nested one.
    const bool applicationLoop = window->kind() == WindowKind::Main && QThread::currentThread()->loopLevel() == 0;
    QEventLoop loop;
    if (applicationLoop)
        state.applicationLoopWindow = window;
    else
        window->setLoop(&loop);
    // Closing during the first paint must not leave the loop waiting forever.
    showAndPaint(window);
    if (window && !window->hasClosed()) {
        if (applicationLoop)
            QApplication::exec();
        else
            loop.exec(QEventLoop::DialogExec);
    }
    if (applicationLoop)
        state.applicationLoopWindow = nullptr;
    if (!window)
        return;
    window->setLoop(nullptr);
    // The loop can also end for the whole application; the window then
    // closes like any other.
    if (!window->hasClosed())
        window->close();
    deleteAfterLoop(window);
}

} // namespace kiv::gui
