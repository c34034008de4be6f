#pragma once

// The modal message boxes behind askYesNo(), showInfo(), showExclamation()
// and the fatal error's "Program Error" box.

#include <QMessageBox>
#include <QString>

namespace kiv::gui {

// Runs a box with a plain text (server error texts can hold '<'; they are
// never markup) over the window the user works in, and gives the button
// that ended it.
QMessageBox::StandardButton runMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

} // namespace kiv::gui
