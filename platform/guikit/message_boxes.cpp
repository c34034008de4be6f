/*
 * Turns the kit's values into Qt texts and shows them in modal message boxes. The question,
 * information and warning calls all go through runMessageBox(), which blocks in the box's own
 * event loop until the box ends.
 */
#include "guikit/message_boxes.h"

#include "guikit/kit_state.h"
#include "guikit/qt_text.h"
#include "guikit/window_loops.h"
#include "kivsql/gui_kit.h"

#include <QPointer>

namespace kiv::gui {

namespace {

QString shown(const Value& value) { return qText(value.textOrEmpty()); }

} // namespace

QMessageBox::StandardButton runMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    // Not on the stack: the box's parent may go while the box waits, taking
    // its children with it.
    const QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, kitState().registry.dialogParent());
    // Qt's default, AutoText, would render a text that looks like HTML as rich text.
    box->setTextFormat(Qt::PlainText);
    // With NoButton, Qt picks the default button itself.
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    const int answer = box->exec();
    // The box pointer is null here if the parent was destroyed during exec(), so the answer is
    // kept in a local.
    deleteAfterLoop(box);
    return static_cast<QMessageBox::StandardButton>(answer);
}

bool askYesNo(const Value& text, const Value& title, DefaultAnswer answer)
{
    // Any result but Yes counts as no: Escape gives No even when Yes is the default button.
    return runMessageBox(QMessageBox::Question, shown(title), shown(text), QMessageBox::Yes | QMessageBox::No,
                         answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No)
           == QMessageBox::Yes;
}

void showInfo(const Value& text, const Value& title)
{
    runMessageBox(QMessageBox::Information, shown(title), shown(text), QMessageBox::Ok);
}

void showExclamation(const Value& text, const Value& title)
{
    runMessageBox(QMessageBox::Warning, shown(title), shown(text), QMessageBox::Ok);
}

} // namespace kiv::gui
