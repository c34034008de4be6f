/*
 * Drives the stock window through a list of actions and measures each from press to last paint. An
 * event filter on the application notes when windows paint and queues an answer for each modal
 * dialog; the answers come from a queue that timeOne() fills before it presses the button.
 * Everything runs on one thread, inside nested event loops: the actions run while
 * openStockWindow() has not yet returned, and the answers while press() has not. The first failure
 * is kept as text, stops the remaining actions and is thrown at the end by run().
 */
#include "action_timer.h"

#include "bench_clock.h"
#include "grid_paint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kiv::bench {

namespace {

// Marks a dialog whose answer is already queued; it may paint several times, and each paint would
// otherwise use up another answer.
constexpr const char* kAnswered = "kivBenchAnswered";

// The answer to one dialog or box that an action shows.
struct Answer {
    QString boxText; // a message box with this text; empty for an entry dialog
    std::function<void(QWidget*)> respond;
    bool endsAction = false; // its painting ends the timed part ("Done!")
};

std::string describe(QWidget* window)
{
    if (auto* box = qobject_cast<QMessageBox*>(window))
        return "box \"" + box->windowTitle().toStdString() + "\" / \"" + box->text().toStdString() + "\"";
    return "dialog \"" + window->windowTitle().toStdString() + "\"";
}

std::function<void(QWidget*)> pressing(QMessageBox::StandardButton which)
{
    // The cast relies on answer(), which lets a response with a box text through only when the
    // window is a message box.
    return [which](QWidget* window) {
        if (QAbstractButton* button = static_cast<QMessageBox*>(window)->button(which))
            button->click();
    };
}

// Types the texts into the entries named field1.. (by number) and accepts.
std::function<void(QWidget*)> filling(std::map<int, QString> texts)
{
    // The numbers are the entries' places in the dialog: price is field 4 in Modify, but 5 in Add,
    // where the description is field 2.
    return [texts = std::move(texts)](QWidget* dialog) {
        for (const auto& [field, text] : texts)
            if (auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(field)))
                entry->setText(text);
        if (auto* accept = dialog->findChild<QAbstractButton*>(QStringLiteral("accept")))
            accept->click();
    };
}

Answer done() { return {QStringLiteral("Done!"), pressing(QMessageBox::Ok), true}; }

class ActionTimer : public QObject {
public:
    ActionTimer(ActionsRoute& route, DelayProxy& proxy, std::vector<StockAction> order)
        : route_(route), proxy_(proxy), order_(std::move(order))
    {}

    std::vector<ActionMeasure> run()
    {
        // Installed on the application, so that it also sees dialogs that do not exist yet. It
        // comes off before run() returns, as the timer is a local object of its caller.
        qApp->installEventFilter(this);
        awaitingStockWindow_ = true;
        connectionsBefore_ = proxy_.connections();
        proxy_.resetRoundTrips();
        startNanos_ = monotonicNanos();
        route_.openStockWindow();
        qApp->removeEventFilter(this);
        if (failure_.empty())
            failure_ = route_.failure();
        // One result per ordered action plus one for opening the list: five actions must give six.
        if (failure_.empty() && results_.size() != order_.size() + 1)
            failure_ = "the stock window was not opened";
        if (!failure_.empty())
            throw std::runtime_error(failure_);
        return results_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each path returns false, so the filter only watches and the widgets still get their
        // events.
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        // A window paints itself, then its children one after the other: the
        // last of them to start painting is as good as the window painted.
        QWidget* window = static_cast<QWidget*>(watched)->window();
        // Every child's paint overwrites the time, so the entry ends up holding the last one.
        lastPaint_[window] = monotonicNanos();
        if (window != watched)
            return false;
        // Answered from the event loop, once the whole window has been painted.
        if (awaitingStockWindow_ && window == route_.stockWindow()) {
            awaitingStockWindow_ = false;
            // The time is read inside the queued call, not here, because the children have not
            // painted yet at this point. Queuing also keeps the actions from running inside a
            // paint event.
            QMetaObject::invokeMethod(
                this,
                [this, window] {
                    endNanos_ = lastPaint_[window];
                    runActions();
                },
                Qt::QueuedConnection);
            return false;
        }
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog || dialog == route_.stockWindow() || dialog->windowModality() == Qt::NonModal
            || dialog->property(kAnswered).toBool())
            return false;
        dialog->setProperty(kAnswered, true);
        // The dialog may be destroyed before the queued call runs; the guard is then null and the
        // answer stays in the queue.
        const QPointer<QDialog> guard(dialog);
        QMetaObject::invokeMethod(
            this,
            [this, guard] {
                if (guard)
                    answer(guard);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    void answer(QDialog* dialog)
    {
        const std::int64_t painted = lastPaint_[dialog];
        // A dialog nobody planned for is rejected, since its modal loop would otherwise wait for
        // ever; the recorded failure then ends the run.
        if (answers_.empty()) {
            fail("unexpected " + describe(dialog));
            dialog->reject();
            return;
        }
        const Answer next = std::move(answers_.front());
        answers_.pop_front();
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // An entry dialog is planned with no box text, so "text is empty" and "is no message box"
        // must agree. A "Done!" planned while an entry dialog shows gives false against true, a
        // mismatch.
        if (next.boxText.isEmpty() != (box == nullptr) || (box && box->text() != next.boxText)) {
            fail("expected " + (next.boxText.isEmpty() ? std::string("an entry dialog") : next.boxText.toStdString())
                 + ", got " + describe(dialog));
            answers_.clear();
            dialog->reject();
            return;
        }
        if (next.endsAction) {
            // The list behind the box shows the action's outcome too: the
            // action ends once both have been painted.
            flushPaints();
            // If the list was not repainted since the start, the second value is 0 and the box's
            // own paint time stands.
            endNanos_ = std::max(painted, stockPaintedSinceStart());
        }
        next.respond(dialog);
        // Takes off the span from the dialog's paint to the end of its answer. A final box needs
        // none of this, as the end time is already set.
        if (!next.endsAction)
            pausedNanos_ += monotonicNanos() - painted;
        // A later window may be made at the same address.
        lastPaint_.erase(dialog);
    }

    void fail(std::string what)
    {
        // Later failures are mostly consequences of the first, so only that one is kept.
        if (failure_.empty())
            failure_ = std::move(what);
    }

    // Runs in the stock window's own event loop, as a user's clicks would.
    void runActions()
    {
        // Exceptions must not travel through Qt's event loop, so they are turned into text here
        // and thrown again by run().
        try {
            if (failure_.empty())
                results_.push_back(finish(StockAction::OpenList));
            for (StockAction action : order_) {
                if (!failure_.empty())
                    break;
                results_.push_back(timeOne(action));
            }
        } catch (const std::exception& error) {
            fail(error.what());
        }
        // Reached after a failure too: openStockWindow() returns only once the window is closed.
        route_.closeStockWindow();
    }

    ActionMeasure timeOne(StockAction action)
    {
        // Nothing may carry over from the action before: an old end time would hide that this one
        // never finished.
        answers_.clear();
        endNanos_.reset();
        pausedNanos_ = 0;
        const int rows = route_.rowCount();
        int row = 0;
        switch (action) {
        case StockAction::OpenList: break;
        case StockAction::Add:
            answers_ = {{QString(),
                         filling({{2, QStringLiteral("Washer")},
                                  {3, QStringLiteral("D4")},
                                  {4, QStringLiteral("2")},
                                  {5, QStringLiteral("0.10")}}),
                         false},
                        done()};
            break;
        case StockAction::Modify: {
            // With 1000 rows Modify takes row 500, Price 10%+ row 250 and Delete row 1000.
            row = rows / 2;
            // Always a change, so that the program has something to send.
            const QString price = route_.cell(row, 5) == "12.34" ? QStringLiteral("43.21") : QStringLiteral("12.34");
            answers_ = {{QString(), filling({{4, price}}), false}, done()};
            break;
        }
        case StockAction::Delete:
            row = rows;
            answers_ = {{QStringLiteral("Sure?"), pressing(QMessageBox::Yes), false}, done()};
            break;
        case StockAction::PricePlus:
            row = rows / 4;
            answers_ = {done()};
            break;
        case StockAction::Update: break;
        }
        if (row > 0)
            route_.selectRow(row);
        QWidget* window = route_.stockWindow();
        // Paints the new selection before the clock starts, so that it is not charged to the
        // action.
        paintNow(*window);

        connectionsBefore_ = proxy_.connections();
        proxy_.resetRoundTrips();
        startNanos_ = monotonicNanos();
        route_.press(action);
        // Update shows no box to set the end time, so it is the later of the handler's return and
        // the list's paint.
        if (action == StockAction::Update) {
            const std::int64_t returned = monotonicNanos();
            flushPaints();
            endNanos_ = std::max(returned, stockPaintedSinceStart());
        }
        // An answer left over means that the action returned without showing that dialog.
        if (!answers_.empty())
            fail(std::string(actionLabel(action)) + ": not shown: "
                 + (answers_.front().boxText.isEmpty() ? std::string("its entry dialog")
                                                       : answers_.front().boxText.toStdString()));
        return finish(action);
    }

    ActionMeasure finish(StockAction action)
    {
        if (failure_.empty())
            failure_ = route_.failure();
        if (failure_.empty() && !endNanos_)
            fail(std::string(actionLabel(action)) + " did not end as it does when it succeeds");
        if (!failure_.empty())
            throw std::runtime_error(std::string(actionLabel(action)) + ": " + failure_);
        ActionMeasure measure;
        measure.action = action;
        // An end 180 ms after the start with 5 ms paused gives 0.175 s.
        measure.seconds = static_cast<double>(*endNanos_ - startNanos_ - pausedNanos_) / 1e9;
        // Waits before the counters are read, so that late traffic is included; the time is
        // already computed and does not grow.
        settle();
        measure.roundTrips = proxy_.roundTrips();
        // The proxy's connection count runs on from action to action, hence the difference; round
        // trips were reset at the start.
        measure.connections = proxy_.connections() - connectionsBefore_;
        return measure;
    }

    // What the event loop does next: deliver what is queued (the list's
    // announcement of its new rows, the view's delayed layout) and paint
    // the windows that wait for it.
    static void flushPaints()
    {
        // Handling one event can post others, such as a layout that then asks for a paint, so a
        // single pass may not reach the paint.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }

    std::int64_t stockPaintedSinceStart()
    {
        const std::int64_t painted = lastPaint_[route_.stockWindow()];
        // A paint from before the press shows the old list and must not count as the outcome.
        return painted > startNanos_ ? painted : 0;
    }

    void settle()
    {
        // At 25 ms one way this is 4 * 25 + 30 = 130 ms.
        const auto wait = proxy_.oneWay() * 4 + std::chrono::milliseconds(30);
        // A nested loop rather than a sleep, so that the program's own events are still handled
        // during the wait.
        QEventLoop loop;
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(wait), &loop, &QEventLoop::quit);
        loop.exec();
    }

    ActionsRoute& route_;
    DelayProxy& proxy_;
    std::vector<StockAction> order_;
    std::vector<ActionMeasure> results_;
    // In the order in which the action shows its dialogs; answer() takes them from the front.
    std::deque<Answer> answers_;
    bool awaitingStockWindow_ = false;
    std::int64_t startNanos_ = 0;
    // Empty until the action has ended; finish() takes an empty value as a failure.
    std::optional<std::int64_t> endNanos_;
    std::map<QWidget*, std::int64_t> lastPaint_; // by window
    std::int64_t pausedNanos_ = 0;
    int connectionsBefore_ = 0;
    // Empty as long as nothing has failed.
    std::string failure_;
};

} // namespace

std::vector<ActionMeasure> timeActions(ActionsRoute& route, DelayProxy& proxy, const std::vector<StockAction>& order)
{
    ActionTimer timer(route, proxy, order);
    return timer.run();
}

} // namespace kiv::bench
