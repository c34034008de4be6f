#pragma once

// A window of the kit: a plain top-level widget whose controls sit at fixed
// positions, placed by its OUTER rectangle (frame included) as the callers
// give it, and reporting its closing to the registry.

#include "guikit/outer_geometry.h"
#include "kivsql/gui_kit.h"

#include <QRect>
#include <QWidget>

#include <functional>

class QEventLoop;
class QKeyEvent;

namespace kiv::gui {

class KitWindow : public QWidget {
public:
    // `owner` is the main window for modal and popup windows (nullptr when
    // none is defined yet).
    KitWindow(WindowKind kind, QWidget* owner);

    WindowKind kind() const { return kind_; }

    // The outer rectangle on screen. The client area is derived from it with
    // the frame margins once they are known (at once on the offscreen
    // platform, only after mapping on a real X server: followFrame()).
    void setOuterRect(const QRect& outer);
    void centreOnScreen();
    // Centred on the owner's window, kept on the screen.
    void centreOver(const QWidget* owner);
    void followFrame() { placement_.followFrame(*this); }

    // Called once when the window closes (close box, close(), a closing
    // application), before it is hidden.
    void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }
    bool hasClosed() const { return closed_; }

    // The event loop of activate() that waits for this window, if any.
    QEventLoop* loop() const { return loop_; }
    void setLoop(QEventLoop* loop) { loop_ = loop; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    WindowKind kind_;
    OuterPlacement placement_;
    bool closed_ = false;
    std::function<void()> onClosed_;
    QEventLoop* loop_ = nullptr;
};

} // namespace kiv::gui
