#include "guikit/kit_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

namespace kiv::gui {

namespace {

Qt::WindowFlags flagsOf(WindowKind kind)
{
    switch (kind) {
    case WindowKind::Main:
        return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
               | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    case WindowKind::Modal:
        return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
               | Qt::WindowCloseButtonHint;
    case WindowKind::Popup:
        // A tool window stays above its owner without being topmost for the
        // whole desktop, and takes no focus from the window the user works in.
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    }
    return Qt::Window;
}

} // namespace

KitWindow::KitWindow(WindowKind kind, QWidget* owner) : QWidget(owner, flagsOf(kind)), kind_(kind)
{
    if (kind == WindowKind::Modal)
        setWindowModality(Qt::WindowModal);
    if (kind == WindowKind::Popup)
        setAttribute(Qt::WA_ShowWithoutActivating);
}

void KitWindow::setOuterRect(const QRect& outer)
{
    // The platform window knows its frame only once it exists; creating it
    // early lets the first placement already account for the frame.
    if (!windowHandle())
        create();
    placement_.place(*this, outer);
}

void KitWindow::centreOnScreen() { placement_.centre(*this); }

void KitWindow::centreOver(const QWidget* owner) { placement_.centreOver(*this, owner); }

void KitWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes a modal window as it cancels a dialog; the close goes the
    // way of the close box.
    if (kind_ == WindowKind::Modal && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KitWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager reports the frame only after mapping the window, and
    // the client area moves when it does: that is the moment to correct it.
    if (isVisible())
        followFrame();
}

void KitWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (closed_)
        return;
    closed_ = true;
    if (onClosed_)
        onClosed_();
}

void KitWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // A frameless popup would blend into whatever lies behind it; a thin
    // border stands in for the sizing frame.
    if (kind_ == WindowKind::Popup) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace kiv::gui
