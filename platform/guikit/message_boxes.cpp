#include "guikit/window_registry.h"
#include "kivsql/gui_kit.h"

#include <QMessageBox>

namespace kiv::gui {

namespace {

QString shown(const Value& value)
{
    const std::string_view text = value.textOrEmpty();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::StandardButton runBox(QMessageBox::Icon icon, const Value& text, const Value& title,
                                   QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, shown(title), shown(text), buttons, WindowRegistry::instance().dialogParent());
    // Server error texts can hold '<'; they are never markup.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

bool askYesNo(const Value& text, const Value& title)
{
    return runBox(QMessageBox::Question, text, title, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void showInfo(const Value& text, const Value& title) { runBox(QMessageBox::Information, text, title, QMessageBox::Ok); }

void showExclamation(const Value& text, const Value& title)
{
    runBox(QMessageBox::Warning, text, title, QMessageBox::Ok);
}

} // namespace kiv::gui
