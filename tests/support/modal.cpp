#include "support/modal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace kivtest {

namespace {

// Set on a modal widget that was handed out once, or that no answerer hands out.
const char* const kHandled = "kivtestModalHandled";

QString plain(QString caption) { return caption.remove(QLatin1Char('&')); }

QString iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Question: return QStringLiteral("question");
    case QMessageBox::Information: return QStringLiteral("information");
    case QMessageBox::Warning: return QStringLiteral("warning");
    case QMessageBox::Critical: return QStringLiteral("critical");
    case QMessageBox::NoIcon: return QStringLiteral("none");
    }
    return QStringLiteral("none");
}

} // namespace

SeenBox describe(QMessageBox* box)
{
    SeenBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = iconName(box->icon());
    for (QAbstractButton* button : box->buttons())
        seen.buttons << plain(button->text());
    return seen;
}

void ignoreModal(QWidget* window) { window->setProperty(kHandled, true); }

void pressButton(QWidget* dialog, const QString& caption)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (plain(button->text()) == caption && button->isVisible()) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button \"" << caption.toStdString() << "\" in " << dialog->windowTitle().toStdString();
}

ModalAnswerer::ModalAnswerer() : timer_(new QTimer)
{
    timer_->setInterval(10);
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start();
}

ModalAnswerer::~ModalAnswerer()
{
    timer_->stop();
    delete timer_;
    EXPECT_EQ(pending(), 0) << "modal widgets expected but never shown";
    EXPECT_EQ(unexpected_, 0) << "modal widgets shown that the test did not expect";
}

ModalAnswerer& ModalAnswerer::then(Handler handler)
{
    handlers_.push_back(std::move(handler));
    return *this;
}

ModalAnswerer& ModalAnswerer::thenBox(const QString& button)
{
    return then([this, button](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            ADD_FAILURE() << "expected a message box, got " << widget->metaObject()->className();
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->reject();
            return;
        }
        seen_.push_back(describe(box));
        pressButton(box, button);
    });
}

int ModalAnswerer::pending() const { return static_cast<int>(handlers_.size() - next_); }

void ModalAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last_ || !modal->isVisible())
        return;
    // A modal window under a dialog that just closed (the stock window under
    // its add dialog) becomes the active modal widget again; it was handed
    // out already and is not handed out a second time.
    if (modal->property(kHandled).toBool())
        return;
    modal->setProperty(kHandled, true);
    // A box that is still open after its handler ran (a handler that did not
    // close it) is not handed out twice.
    last_ = modal;
    QPointer<QWidget> guard(modal);
    if (next_ < handlers_.size()) {
        Handler handler = handlers_[next_++];
        handler(modal);
    } else {
        ++unexpected_;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            ADD_FAILURE() << "unexpected box: " << box->windowTitle().toStdString() << " / "
                          << box->text().toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    if (guard && !guard->isVisible())
        last_ = nullptr;
}

} // namespace kivtest
