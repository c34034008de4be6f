#pragma once

// Answers the real modal boxes and dialogs that the code under test opens:
// a timer polls QApplication::activeModalWidget() and hands the first new
// modal widget to the handler, which reads its texts and presses its buttons.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

class QMessageBox;
class QTimer;
class QWidget;
class QTimer;

namespace kivtest {

// What a test saw of one modal box.
struct SeenBox {
    QString title;
    QString text;
    QString icon;        // "question", "information", "warning", "critical", "none"
    QStringList buttons; // button captions as shown
};

SeenBox describe(QMessageBox* box);

// Queues handlers for the modal widgets that open, one handler each, in order.
// Each handler runs when its widget is the active modal widget. Destroying the
// answerer checks that every queued handler has run (a test failure if not),
// and any modal widget that appears with no handler left is rejected and
// counted as unexpected.
class ModalAnswerer {
public:
    using Handler = std::function<void(QWidget*)>;

    ModalAnswerer();
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    // Adds a handler for the next modal widget.
    ModalAnswerer& then(Handler handler);
    // Shortcut: a message box, recorded in seen(), answered with the button
    // whose caption is `button` (mnemonic '&' ignored).
    ModalAnswerer& thenBox(const QString& button);

    const std::vector<SeenBox>& seen() const { return seen_; }
    int unexpected() const { return unexpected_; }
    int pending() const;

private:
    void poll();

    std::vector<Handler> handlers_;
    std::size_t next_ = 0;
    std::vector<SeenBox> seen_;
    int unexpected_ = 0;
    QWidget* last_ = nullptr;
    QTimer* timer_;
};

// A modal window that the test shows and drives itself (a stock window shown
// without its own event loop): no answerer hands it to a handler.
void ignoreModal(QWidget* window);

// Presses the button of a dialog or box whose caption (without '&') is `caption`.
// Fails the test when there is none.
void pressButton(QWidget* dialog, const QString& caption);

} // namespace kivtest
