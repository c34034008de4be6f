// The message boxes, answered as the user answers them, and the standard
// button captions in the kit's language.

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"
#include "support/modal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

using namespace kiv;
using namespace kiv::gui;

// Shows the kit's modal boxes and checks what the user would see and what each call returns. Every
// answer is queued on a ModalAnswerer before the box is asked for, because it has to run while the
// call is still waiting. The queued step inspects the box, then presses a button or key, which
// lets the call return for the checks after it. Language settings and the window named Main
// outlive a single test, so the fixture puts them back afterwards.
class MessageBoxTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A blank override leaves the choice to the process language, here English. The texts are
        // loaded after both settings so that they follow the restored pair.
        setLanguageOverride("  ");
        setProcessLanguage("EN");
        loadTexts();
        // Some tests leave Main open and others never define it, hence the check before closing.
        if (isWindowDefined("Main"))
            close("Main");
        // Deferred deletions wait for an event loop; this delivers those still pending, for every
        // receiver, before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(MessageBoxTest, YesNoIsTrueOnlyForYes)
{
    struct Case {
        const char* what;
        std::function<void(QMessageBox*)> answer;
        bool result;
    };
    const Case cases[] = {
        {"Yes", [](QMessageBox* box) { kivtest::pressButton(box, "Yes"); }, true},
        {"No", [](QMessageBox* box) { kivtest::pressButton(box, "No"); }, false},
        {"Esc", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        // A question whose Yes destroys data is answered No by Enter.
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kivtest::SeenBox seen;
        kivtest::ModalAnswerer answerer;
        // The step runs inside askYesNo below, so the locals it captures by reference are still
        // alive.
        answerer.then([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Closing an unexpected widget after recording the failure lets the waiting call end
            // instead of hanging the test.
            if (!box) {
                ADD_FAILURE() << "not a message box";
                widget->close();
                return;
            }
            // The box must be described before it is answered, since it is gone once the call
            // returns.
            seen = kivtest::describe(box);
            c.answer(box);
        });
        EXPECT_EQ(askYesNo(Value("Sure?"), Value("Delete")), c.result);
        EXPECT_EQ(seen.title, "Delete");
        EXPECT_EQ(seen.text, "Sure?");
        EXPECT_EQ(seen.icon, "question");
        EXPECT_EQ(seen.buttons, QStringList({"Yes", "No"}));
    }
}

// Where Yes is the safe answer the caller says so, and Enter answers Yes.
TEST_F(MessageBoxTest, EnterAnswersTheDefaultTheCallerGives)
{
    // The same key is pressed for both defaults, so the result can differ only through the
    // argument: No gives false, Yes gives true.
    for (const DefaultAnswer answer : {DefaultAnswer::No, DefaultAnswer::Yes}) {
        SCOPED_TRACE(answer == DefaultAnswer::Yes ? "Yes" : "No");
        kivtest::ModalAnswerer answerer;
        answerer.then([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
        EXPECT_EQ(askYesNo(Value("Keep it?"), Value(""), answer), answer == DefaultAnswer::Yes);
    }
}

TEST_F(MessageBoxTest, InformationAndExclamationHaveTheirIconAndOk)
{
    kivtest::ModalAnswerer answerer;
    answerer.thenBox("OK").thenBox("OK");
    showInfo(Value("Done!"), Value(""));
    showExclamation(Value("Access denied for user 'kiv'"), Value("ERROR SQL"));
    // Stops the test here if a box was missed, as the indexing below needs both entries.
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(answerer.seen()[0].icon, "information");
    EXPECT_EQ(answerer.seen()[0].text, "Done!");
    EXPECT_EQ(answerer.seen()[0].title, "");
    EXPECT_EQ(answerer.seen()[0].buttons, QStringList({"OK"}));
    EXPECT_EQ(answerer.seen()[1].icon, "warning");
    EXPECT_EQ(answerer.seen()[1].text, "Access denied for user 'kiv'");
    EXPECT_EQ(answerer.seen()[1].title, "ERROR SQL");
}

TEST_F(MessageBoxTest, AbsentOrNonTextTextsShowEmptyAndTextIsNeverMarkup)
{
    kivtest::ModalAnswerer answerer;
    // Starts as a format the final check rejects, so the test passes only if the third step ran
    // and read plain text.
    Qt::TextFormat format = Qt::RichText;
    answerer.thenBox("OK").thenBox("OK").then([&format](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        format = box->textFormat();
        kivtest::pressButton(box, "OK");
    });
    // An absent value, the number 13 and the boolean true must all come out as empty strings, not
    // as "13" or "true".
    showExclamation(Value(), Value::number(13));
    showInfo(Value(true), Value());
    showInfo(Value("<b>near 'x'</b>"), Value("t"));
    // Three boxes are shown but two are recorded: the third is answered by a custom step, which
    // adds no entry.
    ASSERT_EQ(answerer.seen().size(), 2u);
    for (const kivtest::SeenBox& seen : answerer.seen()) {
        EXPECT_EQ(seen.text, "");
        EXPECT_EQ(seen.title, "");
    }
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(MessageBoxTest, BoxBelongsToTheMainWindow)
{
    defineWindow("Main", WindowKind::Main, "KIV SQL Test", {0, 0, 400, 300});
    endDefinition("Main");
    show("Main");
    QWidget* parent = nullptr;
    kivtest::ModalAnswerer answerer;
    answerer.then([&parent](QWidget* box) {
        parent = box->parentWidget();
        kivtest::pressButton(box, "OK");
    });
    showInfo(Value("Done!"), Value(""));
    EXPECT_EQ(parent, widget("Main"));
}

// A box is deleted by the time its call returns, also when the window it
// belongs to goes while it waits and takes the box with it.
TEST_F(MessageBoxTest, TheBoxIsGoneWhenItsCallReturns)
{
    struct Case {
        const char* what;
        std::function<void(QMessageBox*)> answer;
    };
    const Case cases[] = {
        {"answered", [](QMessageBox* box) { kivtest::pressButton(box, "OK"); }},
        {"its window closed meanwhile", [](QMessageBox*) { close("Main"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defineWindow("Main", WindowKind::Main, "KIV SQL Test", {0, 0, 400, 300});
        endDefinition("Main");
        show("Main");
        // A QPointer turns null when its object is destroyed, so the checks after the call never
        // touch a dead box or window.
        QPointer<QWidget> parent;
        QPointer<QMessageBox> shown;
        kivtest::ModalAnswerer answerer;
        answerer.then([&](QWidget* widget) {
            shown = qobject_cast<QMessageBox*>(widget);
            parent = widget->parentWidget();
            if (!shown) {
                ADD_FAILURE() << "not a message box";
                widget->close();
                return;
            }
            c.answer(shown);
        });
        showInfo(Value("Done!"), Value(""));
        // Checked before deferred deletions are delivered below, so a box still queued for
        // deletion at this point would fail.
        EXPECT_TRUE(shown.isNull());
        // Only the answered case still has Main here; the other closed it during the call.
        if (isWindowDefined("Main")) {
            EXPECT_EQ(parent, widget("Main"));
            close("Main");
        }
        // The next round defines Main again, so leftovers of this one are cleared first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MessageBoxTest, StandardButtonsFollowTheKitsLanguage)
{
    struct Case {
        const char* processLanguage;
        const char* override;
        QStringList buttons;
    };
    // A non-blank override wins: ES with EN gives Yes, EN with ES gives Sí. With a blank one the
    // process language decides, and ES_MX gets the Spanish captions too.
    const Case cases[] = {
        {"ES", "  ", {QString::fromUtf8("Sí"), "No"}},
        {"EN", "  ", {"Yes", "No"}},
        {"ES", "EN", {"Yes", "No"}},
        {"EN", "ES", {QString::fromUtf8("Sí"), "No"}},
        {"ES_MX", "  ", {QString::fromUtf8("Sí"), "No"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.processLanguage) + "/" + c.override);
        setProcessLanguage(c.processLanguage);
        setLanguageOverride(c.override);
        loadTexts();
        QStringList buttons;
        kivtest::ModalAnswerer answerer;
        answerer.then([&buttons](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box) {
                ADD_FAILURE() << "not a message box";
                widget->close();
                return;
            }
            buttons = kivtest::describe(box).buttons;
            // Picks the button by its standard role, so the answer does not depend on the caption
            // being tested.
            box->button(QMessageBox::No)->click();
        });
        EXPECT_FALSE(askYesNo(Value("Create table?"), Value("Confirm")));
        EXPECT_EQ(buttons, c.buttons);
    }
}

} // namespace
