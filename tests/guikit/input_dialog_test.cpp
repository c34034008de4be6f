// The input dialog as the user meets it: typed into, accepted with the
// button or Enter, cancelled with the button, Esc or the close box.

#include "guikit/gui_kit_qt.h"
#include "guikit/input_dialog.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"
#include "support/modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kiv;
using namespace kiv::gui;

class InputDialogTest : public ::testing::Test {
protected:
    void SetUp() override { setProcessLanguage("ES"); }
    void TearDown() override { setProcessLanguage("EN"); }

    // Opens the dialog and lets `answer` work on it; returns what it gave.
    static std::vector<Value> run(const std::vector<InputField>& fields, const std::function<void(QDialog*)>& answer)
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([answer](QWidget* widget) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (!dialog) {
                ADD_FAILURE() << "not a dialog: " << widget->metaObject()->className();
                widget->close();
                return;
            }
            answer(dialog);
        });
        return inputDialog("Add Item", fields);
    }

    static QLineEdit* field(QDialog* dialog, int number)
    {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(number));
        EXPECT_NE(edit, nullptr) << "field" << number;
        return edit;
    }

    // Replaces a field's text by typing, key by key.
    static void type(QDialog* dialog, int number, const QString& text)
    {
        QLineEdit* edit = field(dialog, number);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Key events that carry their text, so letters outside ASCII are typed too.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Types a text character by character, each as one key event, as a
    // keyboard or an input method delivers a character outside the basic
    // plane: both halves of its surrogate pair at once.
    static void typeCharacters(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        for (const char32_t c : text.toUcs4())
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
    }

    // The add dialog of the stock window.
    static std::vector<InputField> addFields()
    {
        return {
            {"Code:", Value::number(8), Value("9999"), false},
            {"Description:", Value(""), Value::number(32), false},
            {"Location", Value(""), Value::number(32), false},
            {"Stock", Value::number(0), Value("9999"), false},
            {"Price", Value::number(0), Value("999999.99"), false},
        };
    }
};

TEST_F(InputDialogTest, GivesTheTypedValuesOnAccept)
{
    std::vector<InputField> fields = addFields();
    fields.push_back({"Password", Value("old"), Value::number(32), true});
    const std::vector<Value> result = run(fields, [](QDialog* dialog) {
        type(dialog, 1, "12");
        type(dialog, 2, QString::fromUtf8("Tornillo ñ "));
        type(dialog, 3, "A-1");
        type(dialog, 4, "");
        type(dialog, 5, "12.5");
        type(dialog, 6, "s3cr3t");
        kivtest::pressButton(dialog, "Aceptar");
    });
    ASSERT_EQ(result.size(), 6u);
    ASSERT_TRUE(result[0].isNumber());
    EXPECT_EQ(result[0].number().toText(), "12");
    EXPECT_EQ(result[1], Value("Tornillo ñ ")) << "texts as typed, blanks kept";
    EXPECT_EQ(result[2], Value("A-1"));
    ASSERT_TRUE(result[3].isNumber());
    EXPECT_EQ(result[3].number().toText(), "0") << "an empty number is 0";
    ASSERT_TRUE(result[4].isNumber());
    EXPECT_EQ(result[4].number().toText(), "12.50") << "the picture's two decimals";
    EXPECT_EQ(result[4].number().decimals(), 2);
    EXPECT_EQ(result[5], Value("s3cr3t"));
}

TEST_F(InputDialogTest, ShowsInitialValuesAndMasksOnlyMaskedTexts)
{
    const std::vector<InputField> fields = {
        {"Description:", Value("Tuerca"), Value::number(32), false},
        {"Stock", Value::number(42), Value("9999"), false},
        {"Price", Value(*Decimal::parse("12.5")), Value("999999.99"), false},
        {"Password", Value("abc"), Value::number(32), true},
    };
    const std::vector<Value> result = run(fields, [](QDialog* dialog) {
        EXPECT_EQ(field(dialog, 1)->text(), "Tuerca");
        EXPECT_EQ(field(dialog, 2)->text(), "42");
        EXPECT_EQ(field(dialog, 3)->text(), "12.50") << "shown with the picture's decimals";
        EXPECT_EQ(field(dialog, 4)->text(), "abc");
        EXPECT_EQ(field(dialog, 1)->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(field(dialog, 4)->echoMode(), QLineEdit::Password);
        kivtest::pressButton(dialog, "Aceptar");
    });
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0], Value("Tuerca"));
    EXPECT_EQ(result[1].number().toText(), "42");
    EXPECT_EQ(result[2].number().toText(), "12.50");
    EXPECT_EQ(result[3], Value("abc"));
}

// What a person types or pastes is taken whole or refused whole with a word:
// an entry never drops a character or cuts a paste to what fits. A refusal
// leaves the entry as it was and shows a note under the field that quotes
// what was not taken. In an entry with decimals the decimal comma is the
// point; a number entry's content is selected when it gets the focus, so
// typing replaces it.
TEST_F(InputDialogTest, TypedAndPastedInputIsTakenWholeOrRefusedWithANote)
{
    const InputField text5{"Name", Value(""), Value::number(5), false};
    const InputField stock{"Stock", Value::number(0), Value("9999"), false};
    const InputField price{"Price", Value::number(0), Value("999999.99"), false};
    const InputField password{"Password", Value(""), Value::number(1024), true};
    // Gives the field the focus as the Tab key does, then types key by key.
    const auto focus = [](QLineEdit* edit) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(edit->window()));
        edit->clearFocus();
        edit->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    };
    const auto keys = [focus](const QString& typed) {
        return [typed, focus](QLineEdit* edit) {
            focus(edit);
            for (QChar c : typed)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        };
    };
    const auto paste = [focus](const QString& pasted) {
        return [pasted, focus](QLineEdit* edit) {
            focus(edit);
            QGuiApplication::clipboard()->setText(pasted);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        };
    };
    struct Case {
        const char* what;
        InputField field;
        std::function<void(QLineEdit*)> input;
        QString shown;
        std::string stored; // the value's text as accept gives it
        QString refused;    // quoted in the note; empty: no note
    };
    const QString long40(40, QLatin1Char('p'));
    const Case cases[] = {
        {"a decimal comma typed", price, keys("3,5"), "3.5", "3.50", ""},
        {"a decimal point typed", price, keys("3.5"), "3.5", "3.50", ""},
        {"a comma first", price, keys(",5"), ".5", "0.50", ""},
        {"a seventh whole digit", price, keys("1234567.891"), "123456.89", "123456.89", "\"1\""},
        {"a second comma in the decimals", price, keys("12,5,7"), "12.57", "12.57", "\",\""},
        {"a fifth digit", stock, keys("99999"), "9999", "9999", "\"9\""},
        {"letters among digits", stock, keys("12a5x"), "125", "125", "\"x\""},
        {"a comma in a whole number", stock, keys("3,5"), "35", "35", "\",\""},
        {"a sixth character", text5, keys("abcdef"), "abcde", "abcde", "\"f\""},
        {"a comma pasted", price, paste("3,5"), "3.5", "3.50", ""},
        {"a number too long pasted", stock, paste("99999"), "0", "0", "\"99999\""},
        {"digits and letters pasted", stock, paste("12a"), "0", "0", "\"12a\""},
        {"a thousands point and a decimal comma pasted", price, paste("1.234,5"), "0.00", "0.00", "\"1.234,5\""},
        {"a text too long pasted", text5, paste("abcdefg"), "", "", "\"abcdefg\""},
        {"a text that fits pasted", text5, paste("abcde"), "abcde", "abcde", ""},
        {"a 40-character password pasted", password, paste(long40), long40, long40.toStdString(), ""},
        // The note never shows a password's characters.
        {"a password too long pasted",
         {"Password", Value(""), Value::number(3), true},
         paste("s3cr3t"),
         "",
         "",
         QString::fromUtf8("\"\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown, note;
        bool noteShown = false;
        const std::vector<Value> result = run({c.field}, [&](QDialog* dialog) {
            c.input(field(dialog, 1));
            shown = field(dialog, 1)->text();
            const auto* label = dialog->findChild<QLabel*>(QStringLiteral("entryNote"));
            noteShown = label && label->isVisible();
            note = label ? label->text() : QString();
            kivtest::pressButton(dialog, "Aceptar");
        });
        EXPECT_EQ(shown, c.shown);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].isNumber() ? result[0].number().toText() : std::string(result[0].textOrEmpty()), c.stored);
        EXPECT_EQ(noteShown, !c.refused.isEmpty()) << note.toStdString();
        if (!c.refused.isEmpty()) {
            EXPECT_TRUE(note.startsWith(QStringLiteral("No se ha aceptado ") + c.refused)) << note.toStdString();
        }
    }
}

// The number in an entry is selected when the entry gets the focus, however
// it gets it, so that what is typed replaces it: 7 typed over the proposed
// 51 is 7, and typing into a price after clicking at its end is taken.
TEST_F(InputDialogTest, TypingOverANumberReplacesIt)
{
    const std::vector<Value> result = run({{"Code:", Value::number(51), Value("9999"), false},
                                           {"Price", Value(*Decimal::parse("12.50")), Value("999999.99"), false}},
                                          [](QDialog* dialog) {
                                              // The first entry has the focus as the dialog opens.
                                              EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
                                              QCoreApplication::processEvents();
                                              QTest::keyClicks(field(dialog, 1), "7");
                                              QLineEdit* price = field(dialog, 2);
                                              QTest::mouseClick(price, Qt::LeftButton, Qt::NoModifier,
                                                                QPoint(price->width() - 3, price->height() / 2));
                                              QCoreApplication::processEvents();
                                              QTest::keyClicks(price, "8,25");
                                              kivtest::pressButton(dialog, "Aceptar");
                                          });
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].number().toText(), "7");
    EXPECT_EQ(result[1].number().toText(), "8.25");
}

// A point or comma typed among the whole digits of a number that has its
// point already moves the cursor behind that point.
TEST_F(InputDialogTest, ADecimalSignTypedBeforeThePointMovesToTheDecimals)
{
    QString shown;
    run({{"Price", Value::number(0), Value("999999.99"), false}}, [&](QDialog* dialog) {
        QLineEdit* edit = field(dialog, 1);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "123.");
        edit->setCursorPosition(1);
        QTest::keyClicks(edit, ",5");
        shown = edit->text();
        kivtest::pressButton(dialog, "Cancelar");
    });
    EXPECT_EQ(shown, "123.5") << "not 1,23. refused, nor 15.23";
}

TEST_F(InputDialogTest, ANumberWiderThanItsPictureIsShownWhole)
{
    const std::vector<Value> result = run({{"Code:", Value::number(10000), Value("9999"), false}}, [](QDialog* dialog) {
        EXPECT_EQ(field(dialog, 1)->text(), "10000");
        kivtest::pressButton(dialog, "Aceptar");
    });
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].number().toText(), "10000") << "accepting unchanged keeps the value";
}

TEST_F(InputDialogTest, EnterAccepts)
{
    const std::vector<Value> result = run(addFields(), [](QDialog* dialog) {
        type(dialog, 2, "Arandela");
        QTest::keyClick(field(dialog, 2), Qt::Key_Return);
    });
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(result[0].number().toText(), "8");
    EXPECT_EQ(result[1], Value("Arandela"));
    EXPECT_EQ(result[4].number().toText(), "0.00");
}

TEST_F(InputDialogTest, CancelEscAndCloseGiveAbsentValues)
{
    struct Case {
        const char* what;
        std::function<void(QDialog*)> answer;
    };
    const Case cases[] = {
        {"cancel button", [](QDialog* dialog) { kivtest::pressButton(dialog, "Cancelar"); }},
        {"Esc", [](QDialog* dialog) { QTest::keyClick(field(dialog, 1), Qt::Key_Escape); }},
        {"close box", [](QDialog* dialog) { dialog->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Value> result = run(addFields(), [&](QDialog* dialog) {
            type(dialog, 2, "typed, then dropped");
            c.answer(dialog);
        });
        ASSERT_EQ(result.size(), 5u);
        for (const Value& value : result)
            EXPECT_TRUE(value.isAbsent());
    }
}

TEST_F(InputDialogTest, TheDialogIsGoneWhenItsCallReturns)
{
    struct Case {
        const char* what;
        const char* button;
        bool accepted;
    };
    const Case cases[] = {{"accepted", "Aceptar", true}, {"cancelled", "Cancelar", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QDialog> shown;
        const std::vector<Value> result = run(addFields(), [&](QDialog* dialog) {
            shown = dialog;
            kivtest::pressButton(dialog, c.button);
        });
        ASSERT_EQ(result.size(), 5u);
        EXPECT_EQ(result[0].isAbsent(), !c.accepted);
        EXPECT_TRUE(shown.isNull()) << "deleted before inputDialog returned";
    }
}

TEST_F(InputDialogTest, ButtonCaptionsFollowTheProcessLanguage)
{
    struct Case {
        const char* language;
        const char* accept;
        const char* cancel;
    };
    // The language of an id is the code it begins with, case counting, as
    // the SQL class's catalogue reads it.
    // The captions are those of Qt's own standard buttons in the language,
    // so that a dialog and a message box beside it say the same.
    const Case cases[] = {{"ES", "Aceptar", "Cancelar"}, {"EN", "Ok", "Cancel"},     {"DE", "OK", "Abbrechen"},
                          {"FR", "OK", "Annuler"},       {"HU", "OK", "M\u00e9gse"}, {"ES_MX", "Aceptar", "Cancelar"},
                          {"es", "Ok", "Cancel"},        {"E", "Ok", "Cancel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setProcessLanguage(c.language);
        QString accept, cancel;
        run(addFields(), [&](QDialog* dialog) {
            accept = dialog->findChild<QPushButton*>("accept")->text();
            cancel = dialog->findChild<QPushButton*>("cancel")->text();
            dialog->reject();
        });
        EXPECT_EQ(accept, c.accept);
        EXPECT_EQ(cancel, c.cancel);
    }
}

TEST_F(InputDialogTest, IsLaidOutByRowsOfThirtyPixels)
{
    for (int count : {1, 4, 5}) {
        SCOPED_TRACE(count);
        std::vector<InputField> fields;
        for (int i = 0; i < count; ++i)
            fields.push_back({"Label " + std::to_string(i + 1), Value(""), Value::number(32), false});
        run(fields, [count](QDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Add Item");
            EXPECT_TRUE(dialog->isModal());
            EXPECT_EQ(dialog->frameGeometry().size(), QSize(280, 30 * count + 90));
            EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "fixed size";
            const QRect screen = dialog->screen()->availableGeometry();
            EXPECT_LE(std::abs(dialog->frameGeometry().center().x() - screen.center().x()), 1);
            EXPECT_LE(std::abs(dialog->frameGeometry().center().y() - screen.center().y()), 1);
            for (int i = 0; i < count; ++i) {
                auto* label = dialog->findChild<QLabel*>(QStringLiteral("label%1").arg(i + 1));
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), QStringLiteral("Label %1").arg(i + 1));
                EXPECT_EQ(label->pos(), QPoint(10, 10 + 30 * i));
                EXPECT_EQ(field(dialog, i + 1)->pos(), QPoint(120, 10 + 30 * i));
                EXPECT_LE(field(dialog, i + 1)->geometry().right(), dialog->width());
            }
            // The buttons sit below the last field, inside the window.
            for (const char* name : {"accept", "cancel"}) {
                const QRect button = dialog->findChild<QPushButton*>(name)->geometry();
                EXPECT_GE(button.top(), 10 + 30 * count);
                EXPECT_LE(button.bottom(), dialog->height());
            }
            dialog->reject();
        });
    }
}

// The dialog opens on the window that opened it, not in the middle of the
// screen: over a window moved off centre, centred on that window.
TEST_F(InputDialogTest, OpensCentredOnTheWindowThatOpenedIt)
{
    defineWindow("Main", WindowKind::Main, "KIV SQL Test", {198, 370, 550, 350});
    endDefinition("Main");
    show("Main");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    widget("Main")->move(screen.topLeft() + QPoint(10, 10));
    QCoreApplication::processEvents();
    const QRect main = widget("Main")->frameGeometry();
    QRect dialogAt;
    run({{"Name", Value(""), Value::number(5), false}}, [&](QDialog* dialog) {
        dialogAt = dialog->frameGeometry();
        dialog->reject();
    });
    close("Main");
    EXPECT_LE(std::abs(dialogAt.center().x() - main.center().x()), 1);
    EXPECT_LE(std::abs(dialogAt.center().y() - main.center().y()), 1);
}

// A field without a value (a NULL the dialog should not turn into 0 or "")
// gets the entry its format asks for, shown empty, and stays absent when it
// is left empty.
TEST_F(InputDialogTest, AFieldWithoutAValueIsShownEmptyAndStaysAbsentWhenLeftEmpty)
{
    struct Case {
        const char* what;
        Value format;
        QString typed;
        QString shownAfterTyping; // tells a text entry from a number entry
        Value result;
    };
    const Case cases[] = {
        {"text entry, left empty", Value::number(32), "", "", Value()},
        {"text entry, typed into", Value::number(32), "1a 2", "1a 2", Value("1a 2")},
        {"whole number entry, left empty", Value("9999"), "", "", Value()},
        {"whole number entry, typed into", Value("9999"), "1a2345", "1234", Value(*Decimal::parse("1234"))},
        {"decimal entry, left empty", Value("999999.99"), "", "", Value()},
        {"decimal entry, typed into", Value("999999.99"), "7.5", "7.5", Value(*Decimal::parse("7.50"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown, afterTyping;
        const std::vector<Value> result = run({{"Field", Value(), c.format, false}}, [&](QDialog* dialog) {
            shown = field(dialog, 1)->text();
            if (!c.typed.isEmpty())
                type(dialog, 1, c.typed);
            afterTyping = field(dialog, 1)->text();
            kivtest::pressButton(dialog, "Aceptar");
        });
        EXPECT_EQ(shown, "");
        EXPECT_EQ(afterTyping, c.shownAfterTyping);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0], c.result);
        if (c.result.isNumber()) {
            ASSERT_TRUE(result[0].isNumber());
            EXPECT_EQ(result[0].number().decimals(), c.result.number().decimals());
        }
    }
}

// A field with a value still gives a value when emptied: only a field that
// had none is absent.
TEST_F(InputDialogTest, AnEmptiedFieldThatHadAValueIsNotAbsent)
{
    const std::vector<Value> result =
        run({{"Text", Value("x"), Value::number(32), false}, {"Stock", Value::number(5), Value("9999"), false}},
            [](QDialog* dialog) {
                type(dialog, 1, "");
                type(dialog, 2, "");
                kivtest::pressButton(dialog, "Aceptar");
            });
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], Value(""));
    EXPECT_EQ(result[1], Value(Decimal()));
}

// A text that the user leaves alone goes back exactly as it came, whatever
// its bytes; one that is edited keeps what was not edited.
TEST_F(InputDialogTest, TextsComeBackByteForByte)
{
    struct Case {
        const char* what;
        std::string initial;
        bool masked;
        QString appended; // typed at the end; nothing: left alone
        std::string result;
    };
    const Case cases[] = {
        {"leading byte order mark",
         "\xEF\xBB\xBF"
         "Bolt",
         false, "",
         "\xEF\xBB\xBF"
         "Bolt"},
        {"only a byte order mark", "\xEF\xBB\xBF", false, "", "\xEF\xBB\xBF"},
        {"byte order mark, edited",
         "\xEF\xBB\xBF"
         "Bolt",
         false, "s",
         "\xEF\xBB\xBF"
         "Bolts"},
        {"invalid UTF-8", "caf\xE9 \xFF\xFE \xC3", false, "", "caf\xE9 \xFF\xFE \xC3"},
        {"a lone surrogate's bytes", "a\xED\xA0\x80z", false, "", "a\xED\xA0\x80z"},
        {"invalid UTF-8, masked", "p\xE9w", true, "", "p\xE9w"},
        {"zero byte inside", std::string("a\0b", 3), false, "", std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Value> result =
            run({{"Description:", Value(c.initial), Value::number(32), c.masked}}, [&](QDialog* dialog) {
                if (!c.appended.isEmpty()) {
                    field(dialog, 1)->end(false);
                    typeCharacters(field(dialog, 1), c.appended);
                }
                kivtest::pressButton(dialog, "Aceptar");
            });
        ASSERT_EQ(result.size(), 1u);
        ASSERT_TRUE(result[0].isText());
        EXPECT_EQ(result[0].text(), c.result);
    }
}

bool hasHalfAPair(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// A text entry's limit counts characters, not UTF-16 units: a character
// outside the basic plane counts once, a 33rd character of any width is
// refused, a paste that does not fit is refused whole, and neither typing
// nor pasting leaves half of one.
TEST_F(InputDialogTest, TheLimitCountsCharactersAndNeverCutsOneInHalf)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA9"); // U+1F529, a nut and bolt
    const QString letters31(31, QLatin1Char('a'));
    const QString letters32(32, QLatin1Char('a'));
    const QString emoji32 = emoji.repeated(32);
    enum class How { Keys, Insert, Paste };
    struct Case {
        const char* what;
        QString before; // typed first, key by key
        How how;
        QString entered;
        QString held;
    };
    const Case cases[] = {
        {"31 letters and an emoji typed", "", How::Keys, letters31 + emoji, letters31 + emoji},
        {"32 emoji typed", "", How::Keys, emoji32, emoji32},
        {"a 33rd letter after 32 emoji", emoji32, How::Keys, "a", emoji32},
        {"a 33rd emoji after 32 letters", letters32, How::Keys, emoji, letters32},
        // A paste that does not fit is refused whole, never cut to fit.
        {"one emoji pasted after 31 letters", letters31, How::Paste, emoji, letters31 + emoji},
        {"emoji pasted after 31 letters", letters31, How::Paste, emoji.repeated(5), letters31},
        {"emoji inserted after 31 letters", letters31, How::Insert, emoji.repeated(5), letters31},
        {"32 emoji pasted", "", How::Paste, emoji32, emoji32},
        {"40 emoji pasted", "", How::Paste, emoji.repeated(40), ""},
        {"a letter and 40 emoji inserted", "", How::Insert, "b" + emoji.repeated(40), ""},
        {"40 letters pasted", "", How::Paste, QString(40, QLatin1Char('c')), ""},
        {"pasted before what is there", "xy", How::Paste, emoji.repeated(31), "xy"},
        {"fits before what is there", "xy", How::Paste, emoji.repeated(30), emoji.repeated(30) + "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString held;
        const std::vector<Value> result =
            run({{"Description:", Value(""), Value::number(32), false}}, [&](QDialog* dialog) {
                QLineEdit* edit = field(dialog, 1);
                typeCharacters(edit, c.before);
                if (c.before == "xy")
                    edit->home(false);
                switch (c.how) {
                case How::Keys: typeCharacters(edit, c.entered); break;
                case How::Insert: edit->insert(c.entered); break;
                case How::Paste:
                    QGuiApplication::clipboard()->setText(c.entered);
                    edit->paste();
                    break;
                }
                held = edit->text();
                kivtest::pressButton(dialog, "Aceptar");
            });
        EXPECT_EQ(held, c.held);
        EXPECT_FALSE(hasHalfAPair(held));
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0], Value(c.held.toUtf8().toStdString()));
    }
}

// A text already longer than the limit is shown whole; it takes no more.
TEST_F(InputDialogTest, ATextLongerThanTheLimitIsKeptWholeAndTakesNoMore)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA9");
    const std::string initial = emoji.repeated(4).toUtf8().toStdString();
    QString held;
    const std::vector<Value> result =
        run({{"Description:", Value(initial), Value::number(3), false}}, [&](QDialog* dialog) {
            EXPECT_EQ(field(dialog, 1)->text(), emoji.repeated(4));
            field(dialog, 1)->end(false);
            typeCharacters(field(dialog, 1), "z" + emoji);
            held = field(dialog, 1)->text();
            kivtest::pressButton(dialog, "Aceptar");
        });
    EXPECT_EQ(held, emoji.repeated(4));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], Value(initial));
}

// A text longer than any line entry holds (32,767 UTF-16 units): an entry
// would hold its beginning only, and give that back for the whole. It is
// shown from its beginning, ending on a whole character, takes no edit
// however the user tries, and comes back byte for byte; the other fields are
// edited as ever.
TEST_F(InputDialogTest, ATextNoEntryHoldsIsShownReadOnlyAndComesBackWhole)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA9");
    // 40,000 units of emoji (the entry's last unit would be a first half),
    // then bytes that are no UTF-8.
    const std::string initial = emoji.repeated(20000).toUtf8().toStdString() + "\xFF end";
    struct Case {
        const char* what;
        std::function<void(QLineEdit*)> attempt;
    };
    const Case cases[] = {
        {"left alone", [](QLineEdit*) {}},
        {"typed at the end",
         [](QLineEdit* edit) {
             edit->end(false);
             typeCharacters(edit, "more");
         }},
        {"first character deleted and typed over",
         [](QLineEdit* edit) {
             edit->setFocus();
             edit->home(false);
             QTest::keyClick(edit, Qt::Key_Delete);
             typeCharacters(edit, "Y");
         }},
        {"all selected and typed over",
         [](QLineEdit* edit) {
             edit->setFocus();
             edit->selectAll();
             QTest::keyClick(edit, Qt::Key_Backspace);
             typeCharacters(edit, "short");
         }},
        {"pasted over",
         [](QLineEdit* edit) {
             edit->setFocus();
             edit->selectAll();
             QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
             QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
         }},
        {"cut",
         [](QLineEdit* edit) {
             edit->setFocus();
             edit->selectAll();
             QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString before, after;
        bool readOnly = false;
        const std::vector<Value> result = run({{"Description:", Value(initial), Value::number(32), false},
                                               {"Location", Value("A1"), Value::number(32), false}},
                                              [&](QDialog* dialog) {
                                                  readOnly = field(dialog, 1)->isReadOnly();
                                                  before = field(dialog, 1)->text();
                                                  c.attempt(field(dialog, 1));
                                                  after = field(dialog, 1)->text();
                                                  type(dialog, 2, "B2");
                                                  kivtest::pressButton(dialog, "Aceptar");
                                              });
        EXPECT_TRUE(readOnly);
        EXPECT_EQ(before, emoji.repeated(16383)) << "32,766 units: no half of a character";
        EXPECT_EQ(after, before);
        ASSERT_EQ(result.size(), 2u);
        ASSERT_TRUE(result[0].isText());
        EXPECT_TRUE(result[0].text() == initial) << "given back " << result[0].text().size() << " bytes";
        EXPECT_EQ(result[1], Value("B2"));
    }
}

// Where an entry stops holding a text: at 32,767 units it still holds it
// whole and it is edited as ever; one unit more and it is read only.
TEST_F(InputDialogTest, AnEntryThatHoldsTheWholeTextStaysEditable)
{
    struct Case {
        const char* what;
        std::string initial;
        bool readOnly;
        qsizetype shownUnits;
        std::string result; // after the first character is typed over with "Y"
    };
    const std::string letters(32767, 'a');
    const Case cases[] = {
        {"32,767 letters", letters, false, 32767, "Y" + letters.substr(1)},
        {"32,768 letters", letters + "b", true, 32767, letters + "b"},
        {"a letter and 16,383 emoji",
         "a" + QString::fromUtf8("\xF0\x9F\x94\xA9").repeated(16383).toUtf8().toStdString(), false, 32767,
         "Y" + QString::fromUtf8("\xF0\x9F\x94\xA9").repeated(16383).toUtf8().toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool readOnly = false;
        qsizetype shown = 0;
        bool note = true;
        const std::vector<Value> result =
            run({{"Description:", Value(c.initial), Value::number(32), false}}, [&](QDialog* dialog) {
                QLineEdit* edit = field(dialog, 1);
                readOnly = edit->isReadOnly();
                shown = edit->text().size();
                note = dialog->findChild<QLabel*>(QStringLiteral("note")) != nullptr;
                edit->setFocus();
                edit->home(false);
                QTest::keyClick(edit, Qt::Key_Delete);
                typeCharacters(edit, "Y");
                kivtest::pressButton(dialog, "Aceptar");
            });
        EXPECT_EQ(readOnly, c.readOnly);
        EXPECT_EQ(note, c.readOnly) << "a note for a read-only text only";
        EXPECT_EQ(shown, c.shownUnits);
        ASSERT_EQ(result.size(), 1u);
        ASSERT_TRUE(result[0].isText());
        EXPECT_TRUE(result[0].text() == c.result) << "gave " << result[0].text().size() << " bytes";
    }
}

// The note below the fields names the fields whose texts are too long, in
// the language of the buttons; the dialog grows by the rows it takes, and
// the buttons stay below it, inside the window.
TEST_F(InputDialogTest, ANoteNamesTheTextsTooLongInTheProcessLanguage)
{
    const std::string tooLong(40000, 'x');
    struct Case {
        const char* language;
        std::vector<bool> tooLongFields; // Description:, Location, Notes
        QString note;
    };
    const Case cases[] = {
        {"ES",
         {true, false, false},
         QString::fromUtf8(
             "Description: texto demasiado largo para editarlo aqu\u00ed; se conserva tal como est\u00e1.")},
        {"ES_MX",
         {true, false, true},
         QString::fromUtf8("Description, Notes: textos demasiado largos para editarlos aqu\u00ed; se conservan tal "
                           "como est\u00e1n.")},
        {"EN", {false, true, false}, QStringLiteral("Location: too long to edit here; it is kept as it is.")},
        {"DE",
         {false, true, true},
         QString::fromUtf8("Location, Notes: zu lang, um hier bearbeitet zu werden; die Texte bleiben, wie sie sind.")},
        {"es",
         {true, true, true},
         QStringLiteral("Description, Location, Notes: too long to edit here; they are kept as they are.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setProcessLanguage(c.language);
        std::vector<InputField> fields;
        const char* labels[] = {"Description:", "Location", "Notes"};
        for (std::size_t i = 0; i < c.tooLongFields.size(); ++i)
            fields.push_back(
                {labels[i], Value(c.tooLongFields[i] ? tooLong : std::string("short")), Value::number(32), false});
        run(fields, [&](QDialog* dialog) {
            auto* note = dialog->findChild<QLabel*>(QStringLiteral("note"));
            if (!note) {
                ADD_FAILURE() << "no note";
                dialog->reject();
                return;
            }
            EXPECT_EQ(note->text(), c.note);
            EXPECT_TRUE(note->isVisible());
            const QRect area = note->geometry();
            EXPECT_GE(area.top(), 10 + 30 * 3) << "below the last field";
            EXPECT_GE(area.height(), note->heightForWidth(area.width())) << "every line of it shown";
            EXPECT_LE(area.right(), dialog->width());
            const int height = dialog->frameGeometry().height();
            EXPECT_GT(height, 30 * 3 + 90);
            EXPECT_EQ((height - 90) % 30, 0) << "rows of 30";
            EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "fixed size";
            for (const char* name : {"accept", "cancel"}) {
                const QRect button = dialog->findChild<QPushButton*>(name)->geometry();
                EXPECT_GT(button.top(), area.bottom());
                EXPECT_LE(button.bottom(), dialog->height());
            }
            dialog->reject();
        });
    }
}

// A field without a label leaves nothing to name: the note is the reason
// alone, begun with a capital, in every language's words.
TEST_F(InputDialogTest, ANoteWithoutLabelsIsTheReasonAlone)
{
    const std::string tooLong(40000, 'x');
    struct Case {
        const char* language;
        int fields;
        QString note;
    };
    const Case cases[] = {
        {"EN", 1, QStringLiteral("Too long to edit here; it is kept as it is.")},
        {"FR", 2,
         QString::fromUtf8("Textes trop longs pour \u00eatre modifi\u00e9s ici ; ils sont conserv\u00e9s tels quels.")},
        {"FI", 1, QString::fromUtf8("Liian pitk\u00e4 muokattavaksi t\u00e4ss\u00e4; teksti s\u00e4ilyy ennallaan.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setProcessLanguage(c.language);
        const std::vector<InputField> fields(static_cast<std::size_t>(c.fields),
                                             {"  ", Value(tooLong), Value::number(32), false});
        QString shown;
        run(fields, [&](QDialog* dialog) {
            if (auto* note = dialog->findChild<QLabel*>(QStringLiteral("note")))
                shown = note->text();
            dialog->reject();
        });
        EXPECT_EQ(shown, c.note);
    }
}

} // namespace
