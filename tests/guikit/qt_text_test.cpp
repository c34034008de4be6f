// Texts between UTF-8 and QString: as Qt's own UTF-8 decoder reads them,
// with a leading byte order mark kept as the data it is.

#include "guikit/qt_text.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

using namespace kiv::gui;

// In UTF-8 this character is the three bytes EF BB BF, which the cases below put at the start,
// alone and in the middle of a text.
const QChar kBom(0xFEFF);
const QChar kReplacement(0xFFFD);

TEST(QtTextTest, ReadsUtf8AndKeepsALeadingByteOrderMark)
{
    // The bytes are a std::string rather than a C string, so that a case can hold a zero byte;
    // "a\0b" needs its length 3 given, or the text would end after the a.
    struct Case {
        const char* what;
        std::string utf8;
        QString shown;
    };
    const Case cases[] = {
        {"empty", "", QString()},
        {"plain", "Tornillo", QStringLiteral("Tornillo")},
        {"accents", "Conexi\xC3\xB3n", QStringLiteral("Conexi\u00F3n")},
        {"outside the basic plane", "\xF0\x9F\x94\xA9", QString::fromUcs4(U"\U0001F529", 1)},
        {"zero byte inside", std::string("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
        {"leading byte order mark",
         "\xEF\xBB\xBF"
         "Bolt",
         QString(kBom) + QStringLiteral("Bolt")},
        {"only a byte order mark", "\xEF\xBB\xBF", QString(kBom)},
        {"byte order mark inside", "x\xEF\xBB\xBFy", QStringLiteral("x") + kBom + QStringLiteral("y")},
        {"a byte that is no UTF-8", "caf\xE9!", QStringLiteral("caf") + kReplacement + QStringLiteral("!")},
        {"an incomplete character at the end", "a\xC3", QStringLiteral("a") + kReplacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qText(c.utf8), c.shown);
    }
}

TEST(QtTextTest, AgreesWithQtsDecoderBeyondTheByteOrderMark)
{
    // No text here starts with a whole byte order mark, which QString::fromUtf8 would drop, so
    // Qt's own result can serve as the expected one. The texts hold stray bytes, the surrogate
    // U+D800, an overlong zero, a value just above U+10FFFF and a mark cut after two bytes.
    const std::string texts[] = {"caf\xE9 \xFF\xFE \xC3", "a\xED\xA0\x80z", "\xC0\x80", "\xF4\x90\x80\x80", "\xEF\xBB"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(qText(text), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

TEST(QtTextTest, Utf8TextGivesValidUtf8BackByteForByte)
{
    // Only valid UTF-8 can make the round trip: a stray byte such as E9 becomes U+FFFD in the
    // QString, and its original value is lost.
    const std::string texts[] = {"",
                                 "Tornillo",
                                 "Conexi\xC3\xB3n",
                                 "\xF0\x9F\x94\xA9 x",
                                 "\xEF\xBB\xBF"
                                 "Bolt",
                                 std::string("a\0b", 3)};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utf8Text(qText(text)), text);
    }
}

} // namespace
