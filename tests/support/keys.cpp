#include "support/keys.h"

#include <QTest>

namespace kivtest {

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x80) {
            QTest::keyClick(widget, character.toLatin1());
            continue;
        }
        // Qt names the keys of the Latin-1 letters by their capital's code.
        const char16_t capital = character.toUpper().unicode();
        const auto key = capital <= 0xFF ? static_cast<Qt::Key>(capital) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(character), Qt::NoModifier);
    }
}

} // namespace kivtest
