#pragma once

// Typing as a keyboard does, for any text: QTest::keyClicks takes ASCII
// only, and a letter such as "Ñ" or "É" is what these tests need most.

#include <QString>

class QWidget;

namespace kivtest {

// A key press and release for each character, carrying the character as
// its text, to `widget`.
void typeText(QWidget* widget, const QString& text);

} // namespace kivtest
