// Windows, controls and properties of the GUI kit, driven through the kit's
// own calls and checked on the real Qt widgets.

#include "core/packed_rows.h"
#include "guikit/grid_take_rows.h"
#include "guikit/grid_view.h"
#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"
#include "support/keys.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <string>
#include <vector>

namespace {

using namespace kiv;
using namespace kiv::gui;

// Base fixture for the window tests. It holds no state of its own: windows live in the kit under
// their names, so each test defines what it needs through the static helpers and TearDown empties
// the kit again. Main has to be defined before the others, since the modal and popup windows take
// it as their parent widget.
class GuiKitTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Main comes last because the other windows are its children. A test may already have
        // closed some of these or not defined them, so each name is checked first. A test that
        // uses a further window name has to add it here, or that window survives into the next
        // test.
        for (const char* name : {"Test", "Pop", "Other", "Main"})
            if (isWindowDefined(name))
                close(name);
        // Qt holds deferred deletions back from a plain processEvents call made outside an event
        // loop, so they are sent by type first. Otherwise widgets of a finished test could still
        // exist when the next one defines the same names.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    static void defineMain()
    {
        // The kit's rectangles give top, left, width, height, whereas QRect takes left, top,
        // width, height. This one is 198 down and 370 across and reads back as QRect(370, 198,
        // 550, 350).
        defineWindow("Main", WindowKind::Main, "KIV SQL Test", {198, 370, 550, 350});
        endDefinition("Main");
    }

    // The stock window's layout: a grid defined first, then five buttons.
    static void defineStockWindow(std::function<void()> onUpdate = {})
    {
        defineWindow("Test", WindowKind::Modal, "Stock", {144, 316, 754, 537});
        // The column widths add up to 660 of the grid's 700. Code, Stock and Price are marked as
        // numbers, and that decides the sort: the sorting tests expect code 2 before code 10,
        // while descriptions compare as text.
        defineGrid("Test", "Grid_1", {50, 20, 700, 400},
                   {{"Code", 60, Align::Centre, ColumnKind::Number},
                    {"Description", 220, Align::Left},
                    {"Location", 220, Align::Left},
                    {"Stock", 80, Align::Right, ColumnKind::Number},
                    {"Price", 80, Align::Right, ColumnKind::Number}},
                   Font{"Courier New", 9, false});
        // The rectangle is 10 down and 620 across, so this button stands at the right of the
        // grid's top and not below it, as the other four do. An empty callback leaves the button
        // without an action.
        defineButton("Test", "UPDATE", "Update", {10, 620, 100, 28}, Font{}, std::move(onUpdate));
        defineButton("Test", "DELETE", "Delete", {460, 240, 100, 28}, Font{}, {});
        defineButton("Test", "ADD", "Add", {460, 20, 100, 28}, Font{}, {});
        defineButton("Test", "MODIFY", "Modify", {460, 130, 100, 28}, Font{}, {});
        defineButton("Test", "PRICEPLUS", "Price 10%+", {460, 350, 100, 28}, Font{}, {});
        endDefinition("Test");
    }

    // Gives null when the window or control is unknown and also when the control is not a push
    // button. The tests use the result at once, so they must have defined the button first.
    static QPushButton* button(std::string_view window, std::string_view name)
    {
        return qobject_cast<QPushButton*>(widget(window, name));
    }

    // A click as the window system delivers it, so window modality applies.
    static void clickThroughWindow(QWidget* target)
    {
        QWidget* window = target->window();
        // Aimed at the QWindow and not at the widget: a click sent straight to a widget would
        // reach it even while a modal window blocks its window. The QWindow exists once the window
        // has been shown, so show comes first. For a 100 by 28 button the point is 49 across and
        // 13 down from the button's corner, mapped to window coordinates.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, target->rect().center()));
    }
};

TEST_F(GuiKitTest, NamesIgnoreCase)
{
    defineMain();
    defineStockWindow();
    // Defined after endDefinition: a finished window still takes further controls.
    defineLabel("Test", "Message", "hello", {3, 10, 380, 25}, true, true, std::nullopt);

    EXPECT_TRUE(isWindowDefined("test"));
    EXPECT_TRUE(isWindowDefined("TEST"));
    // One letter more than a defined name, so a match on the beginning of a name would be caught
    // here.
    EXPECT_FALSE(isWindowDefined("Tests"));
    EXPECT_EQ(widget("tEsT"), widget("Test"));
    // Checked for null first, because two failed lookups would also compare equal on the next
    // line.
    ASSERT_NE(widget("test", "grid_1"), nullptr);
    EXPECT_EQ(widget("test", "grid_1"), widget("Test", "Grid_1"));
    EXPECT_EQ(widget("Test", "nothing"), nullptr);
    EXPECT_EQ(widget("Nowhere"), nullptr);
    EXPECT_EQ(labelValue("TEST", "MESSAGE"), "hello");
    gridAddItem("test", "GRID_1", {"0001", "a", "b", "1", "2.00"});
    EXPECT_EQ(gridItemCount("Test", "grid_1"), 1);
}

TEST_F(GuiKitTest, WindowKindsHaveTheirFrameOwnerAndModality)
{
    defineMain();
    defineWindow("Test", WindowKind::Modal, "Stock", {144, 316, 754, 537});
    endDefinition("Test");
    defineWindow("Pop", WindowKind::Popup, "", {0, 0, 400, 40}, Rgb{255, 255, 255});
    endDefinition("Pop");

    // One window's expected frame. Each flag in present must be set and each in absent clear; a
    // flag in neither set is left unchecked, so the platform may add others.
    struct Case {
        const char* name;
        QWidget* parent;
        Qt::WindowFlags present;
        Qt::WindowFlags absent;
        Qt::WindowModality modality;
    };
    // The parent pointers are looked up while the table is built, so the windows are defined above
    // it. Main is the sole window without a parent and with minimise and maximise buttons.
    const Case cases[] = {
        {"Main", nullptr,
         Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
             | Qt::WindowCloseButtonHint,
         Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, Qt::NonModal},
        {"Test", widget("Main"), Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint, Qt::WindowModal},
        {"Pop", widget("Main"), Qt::FramelessWindowHint,
         Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint, Qt::NonModal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* window = widget(c.name);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->parentWidget(), c.parent);
        // Masking with the expected flags and comparing with the whole set requires each of them;
        // a plain non-zero test would pass with one.
        EXPECT_EQ(window->windowFlags() & c.present, c.present);
        EXPECT_EQ(window->windowFlags() & c.absent, Qt::WindowFlags());
        EXPECT_EQ(window->windowModality(), c.modality);
        EXPECT_FALSE(window->isVisible()) << "hidden until shown";
    }
    EXPECT_EQ(widget("Main")->windowTitle(), "KIV SQL Test");
    QWidget* popup = widget("Pop");
    // This attribute lets Qt show the popup without making it the active window, so the user's
    // focus stays where it was.
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(popup->autoFillBackground());
    EXPECT_EQ(popup->palette().color(QPalette::Window), QColor(255, 255, 255));
}

TEST_F(GuiKitTest, WindowIsPlacedByItsOuterRectangle)
{
    defineMain();
    QWidget* main = widget("Main");
    EXPECT_EQ(main->frameGeometry(), QRect(370, 198, 550, 350));
    // Strictly smaller, so the platform has to draw a frame around the window for this to hold.
    EXPECT_LT(main->geometry().width(), 550) << "the client area is inside the frame";

    center("Main");
    EXPECT_FALSE(isVisible("Main")) << "centring does not show";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Half the space left over goes to each side, in whole pixels. On an available area of 1920 by
    // 1040 at the origin, the corner is (1920 - 550) / 2 = 685 across and (1040 - 350) / 2 = 345
    // down.
    const QRect centred(screen.x() + (screen.width() - 550) / 2, screen.y() + (screen.height() - 350) / 2, 550, 350);
    EXPECT_EQ(main->frameGeometry(), centred);

    show("Main");
    EXPECT_TRUE(isVisible("Main"));
    // Compared again after showing, since the first show is when a window system may move a window
    // or add its frame.
    EXPECT_EQ(main->frameGeometry(), centred);
    hide("Main");
    EXPECT_FALSE(isVisible("Main"));
}

// A window larger than the screen's available area (the stock window at
// twice the scale on a small screen) is placed with its top left corner, and
// so its title bar, on the screen; one that fits stays whole on it wherever
// it was asked for.
TEST_F(GuiKitTest, AWindowIsPlacedOnTheScreenEvenWhenLargerThanIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Main stays hidden here, so the expected places are worked out from the screen. The popup
    // test further down shows Main and expects the popup centred on Main instead.
    defineMain();
    struct Case {
        const char* what;
        QSize size;
        QPoint expected;
    };
    // Plain centring would put the first window 112 left of and 46 above the area's corner (224 /
    // 2 and 92 / 2), so both coordinates stop at the corner. The second is too high alone: it
    // stays centred across, and its top, which would be 25 above, stops at the area's top. The
    // third fits and is centred both ways.
    const Case cases[] = {
        {"wider and higher", screen.size() + QSize(224, 92), screen.topLeft()},
        {"higher only", QSize(300, screen.height() + 50), QPoint(screen.x() + (screen.width() - 300) / 2, screen.y())},
        {"fits", QSize(300, 200),
         QPoint(screen.x() + (screen.width() - 300) / 2, screen.y() + (screen.height() - 200) / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defineWindow("Test", WindowKind::Modal, "Stock", {0, 0, c.size.width(), c.size.height()});
        endDefinition("Test");
        center("Test");
        EXPECT_EQ(widget("Test")->frameGeometry().topLeft(), c.expected);
        // Frees the name, so that the next case can define Test with another size.
        close("Test");
    }
}

// Escape closes a modal window as it cancels a dialog.
TEST_F(GuiKitTest, EscapeClosesAModalWindow)
{
    defineMain();
    show("Main");
    defineStockWindow();
    bool closedByEscape = false;
    // Queued before activate, which does not return until the window closes; the timer then fires
    // inside the loop that activate runs. The locals captured by reference are still alive, as the
    // test waits in activate meanwhile.
    QTimer::singleShot(50, [&] {
        QTest::keyClick(widget("Test", "Grid_1"), Qt::Key_Escape);
        // Read right after the key, so Escape has to undefine the window before the key event has
        // finished, not at some later turn of the loop.
        closedByEscape = !isWindowDefined("Test");
        if (!closedByEscape)
            close("Test");
    });
    // Without the fallback close in the timer, a window that ignored Escape would keep this call
    // waiting for ever and hang the run instead of failing the test.
    activate("Test");
    EXPECT_TRUE(closedByEscape);
}

// The progress window is shown where the user looks: on the window the user
// works in, not in the middle of the screen.
TEST_F(GuiKitTest, APopupIsShownOnTheWindowTheUserWorksIn)
{
    defineMain();
    show("Main");
    // Moves Main towards a corner, so that its middle and the screen's middle are different points
    // and the check can tell them apart.
    widget("Main")->move(20, 30);
    QCoreApplication::processEvents();
    defineWindow("Pop", WindowKind::Popup, "", {0, 0, 400, 40}, Rgb{255, 255, 255});
    endDefinition("Pop");
    center("Pop");
    show("Pop");
    const QRect main = widget("Main")->frameGeometry();
    // With Main's frame at (20, 30), its centre by QRect's rounding is (294, 204). The popup of
    // 400 by 40 then starts at 20 + 75 = 95 across and 30 + 155 = 185 down, and its own centre is
    // (294, 204) as well.
    EXPECT_EQ(widget("Pop")->frameGeometry().center(), QRect(main.topLeft(), QSize(550, 350)).center())
        << "main at " << main.x() << "," << main.y();
    hide("Pop");
}

TEST_F(GuiKitTest, ControlsKeepTheirPlaceWhenTheWindowIsResized)
{
    defineMain();
    defineStockWindow();
    defineLabel("Test", "Caption", "x", {3, 10, 380, 25}, true, false, std::nullopt);
    struct Case {
        const char* name;
        QRect geometry;
    };
    // The same rectangles as in the definitions with the first two numbers swapped: the grid's
    // {50, 20, 700, 400} becomes QRect(20, 50, 700, 400).
    const Case cases[] = {
        {"Grid_1", QRect(20, 50, 700, 400)},     {"UPDATE", QRect(620, 10, 100, 28)}, {"ADD", QRect(20, 460, 100, 28)},
        {"PRICEPLUS", QRect(350, 460, 100, 28)}, {"Caption", QRect(10, 3, 380, 25)},
    };
    // Shown first because Qt puts off the resize event of a hidden widget until it is shown.
    show("Test");
    // Much smaller than the contents: UPDATE starts at 620 across and now lies outside the window.
    // A layout that followed the window's size would have moved or shrunk the controls.
    widget("Test")->resize(400, 300);
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(widget("Test", c.name)->geometry(), c.geometry);
    }
}

TEST_F(GuiKitTest, ButtonsHaveTheirCaptionAndFont)
{
    defineMain();
    defineButton("Main", "TEST", "Test Library", {170, 200, 100, 28}, Font{}, {});
    defineButton("Main", "BOLD", "Bold", {10, 10, 100, 28}, Font{"Courier New", 12, true}, {});
    EXPECT_EQ(button("Main", "TEST")->text(), "Test Library");
    // Font{} stands for Arial, 9 points, not bold. QFont::family gives the family asked for and
    // not the one the system found for it, so this holds on a machine without Arial too.
    const QFont plain = button("Main", "TEST")->font();
    EXPECT_EQ(plain.family(), "Arial");
    EXPECT_EQ(plain.pointSize(), 9);
    EXPECT_FALSE(plain.bold());
    const QFont bold = button("Main", "BOLD")->font();
    EXPECT_EQ(bold.family(), "Courier New");
    EXPECT_EQ(bold.pointSize(), 12);
    EXPECT_TRUE(bold.bold());
}

TEST_F(GuiKitTest, TabOrderIsTheOrderOfDefinitionAndTheFirstControlHasTheFocus)
{
    defineMain();
    defineButton("Main", "TEST", "Test Library", {170, 200, 100, 28}, Font{}, {});
    defineButton("Main", "CREATE_TABLE", "Create Table", {120, 200, 100, 28}, Font{}, {});
    defineButton("Main", "LOGIN", "Set Connection Params", {70, 170, 160, 28}, Font{}, {});
    show("Main");
    // Nothing set the focus here: the first control defined gets it when the window is shown.
    EXPECT_EQ(QApplication::focusWidget(), widget("Main", "TEST"));

    defineStockWindow();
    setFocus("Test", "Grid_1"); // before showing, as the stock window does
    show("Test");
    std::vector<QString> order;
    // Six steps for the window's six controls. Each name is noted before Tab is pressed, so the
    // sixth Tab leaves the last button and the check after the loop sees where it leads.
    for (int i = 0; i < 6; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        order.push_back(focused->objectName());
        // The key goes to whichever widget has the focus, the grid first. A QTableView by default
        // uses Tab to move between its cells, so reaching UPDATE on the first press needs that
        // behaviour turned off.
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    const std::vector<QString> expected = {"Grid_1", "UPDATE", "DELETE", "ADD", "MODIFY", "PRICEPLUS"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(QApplication::focusWidget(), widget("Test", "Grid_1")) << "Tab wraps around";
}

TEST_F(GuiKitTest, ClickFocusesTheButtonAndRunsItsCallback)
{
    defineMain();
    int clicks = 0;
    defineButton("Main", "TEST", "Test Library", {170, 200, 100, 28}, Font{}, [&clicks] { ++clicks; });
    // Adds 10 where the other button adds 1, so the total tells which callback ran: 10 after
    // LOGIN, then 11 after TEST.
    defineButton("Main", "LOGIN", "Set Connection Params", {70, 170, 160, 28}, Font{}, [&clicks] { clicks += 10; });
    show("Main");
    setFocus("Main", "TEST");
    ASSERT_EQ(QApplication::focusWidget(), widget("Main", "TEST"));

    // In Qt, click() runs the button without giving it the focus, so the focus found on LOGIN
    // afterwards was moved by the kit.
    button("Main", "LOGIN")->click();
    EXPECT_EQ(clicks, 10);
    EXPECT_EQ(QApplication::focusWidget(), widget("Main", "LOGIN"));
    // The same through a real mouse event, where Qt's own focus handling takes part too.
    clickThroughWindow(widget("Main", "TEST"));
    EXPECT_EQ(clicks, 11);
    EXPECT_EQ(QApplication::focusWidget(), widget("Main", "TEST"));
}

TEST_F(GuiKitTest, LabelShowsItsTextAndANonTextValueEmptiesIt)
{
    defineMain();
    defineWindow("Pop", WindowKind::Popup, "", {0, 0, 400, 40}, Rgb{255, 255, 255});
    defineLabel("Pop", "Message", "", {3, 10, 380, 25}, true, true, Rgb{255, 255, 255});
    endDefinition("Pop");
    auto* label = qobject_cast<QLabel*>(widget("Pop", "Message"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().family(), "Arial");
    // The mask drops the vertical bits, which this test leaves open.
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 255, 255));

    struct Case {
        const char* what;
        Value value;
        std::string shown;
    };
    // Text comes back byte for byte, with accents, markup characters and a leading byte order mark
    // kept. The other kinds of value empty the label, and that includes LongText although it holds
    // characters.
    const Case cases[] = {
        {"text", Value("SQL: Conectando..."), "SQL: Conectando..."},
        {"accents", Value("Conexión <b>"), "Conexión <b>"},
        {"leading byte order mark",
         Value("\xEF\xBB\xBF"
               "SQL"),
         "\xEF\xBB\xBF"
         "SQL"},
        {"number", Value::number(42), ""},
        {"absent", Value(), ""},
        {"logical", Value(true), ""},
        {"long text", Value(LongText{"long"}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A text is put in before each case, so that an empty result shows the label was cleared
        // and not merely left empty from the case before.
        setLabelValue("Pop", "Message", Value("something before"));
        setLabelValue("Pop", "Message", c.value);
        // Read through the kit and from the widget itself, so the kit's own record and what is on
        // screen cannot drift apart unnoticed.
        EXPECT_EQ(labelValue("Pop", "Message"), c.shown);
        EXPECT_EQ(label->text().toStdString(), c.shown);
    }
}

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the event go on to the watched widget, which is painted as usual;
    // returning true would swallow the paint being counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(GuiKitTest, PopupIsPaintedWhenShownAndTakesNoFocus)
{
    defineMain();
    defineButton("Main", "TEST", "Test Library", {170, 200, 100, 28}, Font{}, {});
    defineWindow("Pop", WindowKind::Popup, "", {0, 0, 400, 40}, Rgb{255, 255, 255});
    defineLabel("Pop", "Message", "", {3, 10, 380, 25}, true, true, Rgb{255, 255, 255});
    endDefinition("Pop");
    center("Pop");
    show("Main");
    // A precondition and not the result: if Main were not active with its button focused, the
    // checks after show would prove nothing about the popup.
    ASSERT_EQ(QApplication::activeWindow(), widget("Main"));
    ASSERT_EQ(QApplication::focusWidget(), widget("Main", "TEST"));

    // Destroyed at the end of the test, before TearDown closes the popup. Qt drops a destroyed
    // event filter by itself, so the label may outlive the counter.
    PaintCounter counter;
    widget("Pop", "Message")->installEventFilter(&counter);
    setLabelValue("Pop", "Message", Value("SQL: Processing..."));
    show("Pop");
    EXPECT_TRUE(isVisible("Pop"));
    // No event loop turns between show and this check, so show itself has to do the painting. A
    // program busy with long work gives the loop no chance to paint the message later.
    EXPECT_GT(counter.paints, 0) << "painted before show returned";
    EXPECT_EQ(QApplication::activeWindow(), widget("Main"));
    EXPECT_EQ(QApplication::focusWidget(), widget("Main", "TEST"));

    hide("Pop");
    EXPECT_FALSE(isVisible("Pop"));
    hide("Pop");
    EXPECT_FALSE(isVisible("Pop")) << "hiding a hidden window keeps it hidden";
}

TEST_F(GuiKitTest, ModalWindowRunsANestedLoopAndBlocksTheMainWindow)
{
    defineMain();
    int mainClicks = 0;
    defineButton("Main", "TEST", "Test Library", {170, 200, 100, 28}, Font{}, [&mainClicks] { ++mainClicks; });
    show("Main");

    defineWindow("Test", WindowKind::Modal, "Stock", {144, 316, 754, 537});
    // Closes the window from within the click of one of its own buttons, so the button must
    // outlive its callback. By the time activate returns, the window has to be destroyed all the
    // same.
    defineButton("Test", "CLOSE", "Close", {10, 10, 100, 28}, Font{}, [] { close("Test"); });
    endDefinition("Test");
    // A QPointer turns null when its object is destroyed, which tells a destroyed window from one
    // that is merely hidden and no longer known by name.
    QPointer<QWidget> stock = widget("Test");

    bool ranInside = false;
    QTimer::singleShot(50, [&] {
        ranInside = true;
        // loopLevel counts the event loops running on the thread, one inside the other.
        EXPECT_GE(QThread::currentThread()->loopLevel(), 1) << "activate runs a loop of its own";
        EXPECT_EQ(QApplication::activeModalWidget(), widget("Test"));
        clickThroughWindow(widget("Main", "TEST"));
        EXPECT_EQ(mainClicks, 0) << "the main window takes no input while the modal window is open";
        // Ends the nested loop, so that activate below returns.
        clickThroughWindow(widget("Test", "CLOSE"));
    });
    activate("Test");

    EXPECT_TRUE(ranInside);
    EXPECT_FALSE(isWindowDefined("Test"));
    EXPECT_EQ(widget("Test"), nullptr);
    EXPECT_TRUE(stock.isNull()) << "closing destroys the window";
    clickThroughWindow(widget("Main", "TEST"));
    EXPECT_EQ(mainClicks, 1) << "the main window takes input again";
}

// A progress window's button offered as the way to stop a wait takes its
// click, above a modal window too, and nothing else does meanwhile.
TEST_F(GuiKitTest, AStopButtonIsTheOneInputTakenDuringAWait)
{
    defineMain();
    show("Main");
    const Rgb white{255, 255, 255};
    int stops = 0;
    defineWindow("Pop", WindowKind::Popup, "", {0, 0, 400, 40}, white);
    defineLabel("Pop", "MSG", "Working", {3, 10, 380, 25}, true, true, white);
    defineButton("Pop", "STOP", "Stop", {44, 150, 100, 26}, Font{}, [&stops] { ++stops; });
    endDefinition("Pop");
    setVisible("Pop", "STOP", false);
    // isVisibleTo asks whether the button would show if the popup did. Plain isVisible is false
    // for anything inside a hidden window and would say nothing here.
    EXPECT_FALSE(widget("Pop", "STOP")->isVisibleTo(widget("Pop")));

    int stockClicks = 0;
    defineWindow("Test", WindowKind::Modal, "Stock", {144, 316, 754, 537});
    defineButton("Test", "ADD", "Add", {10, 10, 100, 28}, Font{}, [&stockClicks] { ++stockClicks; });
    endDefinition("Test");

    bool ranInside = false;
    QTimer::singleShot(50, [&] {
        ranInside = true;
        show("Pop");
        // The popup was defined 40 high, and the button starts at 44. It ends at 44 + 26 = 70, so
        // a height of 78 makes room for it.
        resize("Pop", 400, 78);
        setVisible("Pop", "STOP", true);
        EXPECT_EQ(widget("Pop")->size(), QSize(400, 78));
        // Queued and not clicked at once, so that both clicks arrive while processPendingEvents is
        // running. The click to be dropped comes first, followed by the one to be taken.
        QTimer::singleShot(0, [] {
            clickThroughWindow(widget("Test", "ADD"));
            clickThroughWindow(widget("Pop", "STOP"));
        });
        // One call has to deliver the button's click and discard the other, since the counts are
        // read as soon as it returns.
        processPendingEvents("Pop", "STOP");
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(stockClicks, 0) << "input elsewhere is dropped while the wait can be stopped";
        EXPECT_TRUE(isVisible("Pop"));

        // With the wait over and the popup hidden, input goes back to the modal window. The count
        // of exactly 1 also shows that the dropped click was not kept and delivered late.
        hide("Pop");
        clickThroughWindow(widget("Test", "ADD"));
        EXPECT_EQ(stockClicks, 1) << "the modal window takes input again";
        close("Test");
    });
    activate("Test");
    EXPECT_TRUE(ranInside);
}

TEST_F(GuiKitTest, ClosedModalWindowCanBeDefinedAgain)
{
    defineMain();
    // The second round shows that closing freed the name and the names of the controls, and that
    // adding rows and running the window's loop work on the new window as on the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        defineStockWindow();
        gridAddItem("Test", "Grid_1", {"0001", "a", "b", "1", "2.00"});
        // The close box, as the user closes it.
        QTimer::singleShot(20, [] { widget("Test")->close(); });
        activate("Test");
        EXPECT_FALSE(isWindowDefined("Test"));
    }
}

TEST_F(GuiKitTest, ActivatingTheMainWindowReturnsWhenItCloses)
{
    // As the program runs: the main window's loop, a button that opens the
    // modal stock window and waits for it, then the main window closed.
    defineMain();
    bool modalReturned = false;
    // Runs inside Main's loop, and activate("Test") starts a second loop within it. The callback
    // goes on past that line once Test is closed, with Main still open, and then closes Main from
    // a click on Main's own button.
    defineButton("Main", "TEST", "Test Library", {170, 200, 100, 28}, Font{}, [&modalReturned] {
        defineStockWindow();
        QTimer::singleShot(20, [] { widget("Test")->close(); });
        activate("Test");
        modalReturned = !isWindowDefined("Test") && isVisible("Main");
        close("Main");
    });
    // Fires once activate below has started Main's loop, so the click is handled from inside it as
    // a user's would be.
    QTimer::singleShot(20, [] { button("Main", "TEST")->click(); });
    QPointer<QWidget> main = widget("Main");
    activate("Main");

    EXPECT_TRUE(modalReturned);
    EXPECT_FALSE(isWindowDefined("Main"));
    EXPECT_TRUE(main.isNull());
    // A new main window may be defined once the old one has gone.
    defineMain();
    EXPECT_TRUE(isWindowDefined("Main"));
}

TEST_F(GuiKitTest, ClosingTheMainWindowRunsItsHookOnceAndAModalWindowDoesNot)
{
    int runs = 0;
    bool mainGoneAtRun = false;
    setMainWindowClosedHook([&] {
        ++runs;
        // The hook runs after the kit has forgotten the window's name, so code in a hook cannot
        // look Main up any more.
        mainGoneAtRun = !isWindowDefined("Main");
    });
    defineMain();
    defineStockWindow();
    // Starts at a value that no count of runs can have, so a modal window that never returned is
    // told apart from a hook that did not run.
    int runsAfterModal = -1;
    // The outer timer fires in Main's loop and opens the modal window, and the inner one closes it
    // from the loop of that window. The count is taken between the two closings.
    QTimer::singleShot(20, [&] {
        QTimer::singleShot(20, [] { close("Test"); });
        activate("Test");
        runsAfterModal = runs;
        close("Main");
    });
    activate("Main");
    // The hook refers to locals of this test. Left in place, it would run when a later test closes
    // its Main, after those locals are gone.
    setMainWindowClosedHook({});

    EXPECT_EQ(runsAfterModal, 0);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(mainGoneAtRun);
}

// Adds the stock window's grid to the fixture. Rows and columns are counted from 1 in the kit's
// calls and from 0 in the Qt model, so kit row 1, column 2 is model index (0, 1); a grid value of
// 0 means that no row is selected.
class GridTest : public GuiKitTest {
protected:
    // The window is defined but left hidden. Tests that click, scroll or depend on the focus show
    // it themselves.
    void SetUp() override
    {
        defineMain();
        defineStockWindow();
    }
    QTableView* view() { return qobject_cast<QTableView*>(widget("Test", "Grid_1")); }
    // The rows stay pending until the event loop turns or a grid call announces them, so a test
    // that reads the Qt model directly must do one of these first.
    static void addRows(int count)
    {
        for (int i = 1; i <= count; ++i) {
            const std::string code = std::to_string(i);
            gridAddItem("Test", "Grid_1", {code, "Description " + code, "Location", "7", "12.50"});
        }
    }
};

TEST_F(GridTest, CountsCellsAndDeletesItsRows)
{
    EXPECT_EQ(gridItemCount("Test", "Grid_1"), 0);
    EXPECT_EQ(gridValue("Test", "Grid_1"), 0);
    gridAddItem("Test", "Grid_1", {"0001", "Tornillo ñ", "A-1", "10", "3.00"});
    gridAddItem("Test", "Grid_1", {"0002", "", "B-2", "0", "12.50"});
    gridAddItem("Test", "Grid_1", {"0003", "Tuerca", "", "5", "0.10"});
    EXPECT_EQ(gridItemCount("Test", "Grid_1"), 3);
    // The kit hands texts out as UTF-8 whereas Qt holds UTF-16; this check and the one on the
    // model further down cover both sides for an accented letter.
    EXPECT_EQ(gridCell("Test", "Grid_1", 1, 2), "Tornillo ñ");
    EXPECT_EQ(gridCell("Test", "Grid_1", 2, 2), "");
    EXPECT_EQ(gridCell("Test", "Grid_1", 2, 5), "12.50");
    EXPECT_EQ(gridCell("Test", "Grid_1", 3, 1), "0003");
    EXPECT_EQ(gridCell("Test", "Grid_1", 4, 1), "") << "past the last row";
    EXPECT_EQ(gridCell("Test", "Grid_1", 1, 6), "") << "past the last column";
    EXPECT_EQ(view()->model()->index(0, 1).data().toString(), QString::fromUtf8("Tornillo ñ"));

    // Selects a row first, so that the value of 0 after the deletion shows the selection went with
    // the rows.
    setGridValue("Test", "Grid_1", 2);
    gridDeleteAllItems("Test", "Grid_1");
    EXPECT_EQ(gridItemCount("Test", "Grid_1"), 0);
    EXPECT_EQ(gridValue("Test", "Grid_1"), 0);

    // Rows not yet announced to the view are deleted as well.
    gridAddItem("Test", "Grid_1", {"0009", "x", "y", "1", "1.00"});
    gridDeleteAllItems("Test", "Grid_1");
    // Gives an announcement still queued the chance to run; if it brought the deleted row back,
    // the model's count would show it.
    QCoreApplication::processEvents();
    EXPECT_EQ(view()->model()->rowCount(), 0);
    EXPECT_EQ(gridItemCount("Test", "Grid_1"), 0);
}

TEST_F(GridTest, ValueSelectsOneWholeRowOrNone)
{
    addRows(5);
    struct Case {
        int set;
        int value;
    };
    // The grid has five rows, so 6 and -1 are out of range and leave nothing selected. Each
    // follows a valid row, 3 and 4, which shows that they clear the selection and do not just
    // leave it alone.
    const Case cases[] = {{2, 2}, {5, 5}, {1, 1}, {0, 0}, {3, 3}, {6, 0}, {4, 4}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        setGridValue("Test", "Grid_1", c.set);
        EXPECT_EQ(gridValue("Test", "Grid_1"), c.value);
        const QModelIndexList selected = view()->selectionModel()->selectedIndexes();
        // The selection model lists cells, so one whole row of five columns counts as 5; a second
        // selected row would make it 10.
        EXPECT_EQ(selected.size(), c.value == 0 ? 0 : 5) << "the whole row, and only one";
    }
    // A click of the user selects too.
    show("Test");
    setGridValue("Test", "Grid_1", 1);
    // Model row 3 is the fourth row, hence the value 4 below. visualRect is in the viewport's
    // coordinates, and so the click goes to the viewport and not to the view.
    const QRect cell = view()->visualRect(view()->model()->index(3, 2));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(gridValue("Test", "Grid_1"), 4);
}

TEST_F(GridTest, LooksLikeAListInReportView)
{
    QTableView* grid = view();
    QAbstractItemModel* model = grid->model();
    const char* headers[] = {"Code", "Description", "Location", "Stock", "Price"};
    const int widths[] = {60, 220, 220, 80, 80};
    const Qt::Alignment aligns[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
    addRows(1);
    // Besides checking, this call announces the pending row. The cell indexes below and the
    // vertical header's first section need a row in the model.
    ASSERT_EQ(gridItemCount("Test", "Grid_1"), 1);
    for (int column = 0; column < 5; ++column) {
        SCOPED_TRACE(headers[column]);
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), headers[column]);
        EXPECT_EQ(grid->horizontalHeader()->sectionSize(column), widths[column]);
        const auto align = Qt::Alignment(model->index(0, column).data(Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask, aligns[column]);
        EXPECT_FALSE(model->flags(model->index(0, column)) & Qt::ItemIsEditable);
    }
    EXPECT_EQ(grid->font().family(), "Courier New");
    EXPECT_EQ(grid->font().pointSize(), 9);
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(grid->showGrid());
    // Selection shown the same whether or not the grid has the focus.
    const QPalette palette = grid->palette();
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::HighlightedText),
              palette.color(QPalette::Active, QPalette::HighlightedText));
}

TEST_F(GridTest, RowsAppearInOneBatchBeforeTheNextPaint)
{
    int insertions = 0;
    // Counts announcements and not rows: one signal covers a whole range of rows, so 300 rows in
    // one batch add 1.
    QObject::connect(view()->model(), &QAbstractItemModel::rowsInserted, [&insertions] { ++insertions; });
    show("Test");
    addRows(300);
    // Reads the Qt model directly, because asking the kit for the count would itself announce the
    // rows.
    EXPECT_EQ(view()->model()->rowCount(), 0) << "nothing announced yet";
    QCoreApplication::processEvents();
    EXPECT_EQ(view()->model()->rowCount(), 300) << "announced by the event loop, before painting";
    EXPECT_EQ(insertions, 1);

    addRows(2);
    EXPECT_EQ(gridItemCount("Test", "Grid_1"), 302) << "a grid operation announces pending rows first";
    EXPECT_EQ(insertions, 2);
}

// A grid that takes rows over as they were received, through the kit's names
// as the program's refresh hands them over, among rows of texts.
TEST_F(GridTest, TakesReceivedRowsOverAmongRowsOfTexts)
{
    // Rows of two fields, a code and a NULL or a name; the grid's five
    // columns show the code zero-filled, the name or "-", and nothing else.
    const auto received = [](int from, int count) {
        PackedRows rows;
        for (int code = from; code < from + count; ++code) {
            const std::string text = std::to_string(code);
            // Odd codes get a name and even codes a null pointer, which stands for NULL. Code 1
            // thus shows "odd" and code 2 shows "-".
            const char* fields[] = {text.c_str(), code % 2 ? "odd" : nullptr};
            const unsigned long lengths[] = {text.size(), 3};
            rows.append(fields, lengths, 2);
        }
        return rows;
    };
    // The column counts from 0 here. The returned view must outlive the call, so it points into
    // the stored row or a constant, and a text built on the spot goes into spare, which the caller
    // owns; a view of a local string would dangle.
    const CellFormat format = [](const StoredRow& row, unsigned column, std::string& spare) -> std::string_view {
        switch (column) {
        case 0:
            // Fills up to four digits: "7" gets 4 - 1 = 3 zeros and becomes "0007". The min keeps
            // the unsigned subtraction from wrapping round for a code longer than four characters,
            // which is shown unpadded.
            spare = std::string(4 - std::min<std::size_t>(4, row.fields[0].size()), '0') + std::string(row.fields[0]);
            return spare;
        case 1: return row.nulls[1] ? std::string_view("-") : row.fields[1];
        default: return {};
        }
    };
    show("Test");
    gridAddItem("Test", "Grid_1", {"A", "text row", "", "", ""});
    // The 2000 received rows go between two rows of texts, 2002 in all, so code n stands on grid
    // row n + 1: row 2 is code 1, row 3 code 2 and row 2001 code 2000.
    gridTakeRows("Test", "Grid_1", received(1, 2000), 2, format);
    gridAddItem("Test", "Grid_1", {"Z", "text row", "", "", "9.99"});

    EXPECT_EQ(gridItemCount("Test", "Grid_1"), 2002);
    EXPECT_EQ(gridCell("Test", "Grid_1", 1, 1), "A");
    EXPECT_EQ(gridCell("Test", "Grid_1", 2, 1), "0001");
    EXPECT_EQ(gridCell("Test", "Grid_1", 2, 2), "odd");
    EXPECT_EQ(gridCell("Test", "Grid_1", 3, 2), "-");
    EXPECT_EQ(gridCell("Test", "Grid_1", 2001, 1), "2000");
    EXPECT_EQ(gridCell("Test", "Grid_1", 2001, 5), "");
    EXPECT_EQ(gridCell("Test", "Grid_1", 2002, 5), "9.99");
    // Model row 1000 is grid row 1001, and so code 1000: the view and the kit agree in the middle
    // of the received rows.
    EXPECT_EQ(view()->model()->index(1000, 0).data().toString(), "1000");
    setGridValue("Test", "Grid_1", 2001);
    EXPECT_EQ(gridValue("Test", "Grid_1"), 2001);
    const QRect selected = view()->visualRect(view()->model()->index(2000, 0));
    EXPECT_TRUE(view()->viewport()->rect().contains(selected)) << "scrolled into view";

    // Emptied as a refresh empties it, then taken rows alone.
    gridDeleteAllItems("Test", "Grid_1");
    EXPECT_EQ(gridItemCount("Test", "Grid_1"), 0);
    EXPECT_EQ(gridValue("Test", "Grid_1"), 0);
    // Codes 7, 8 and 9, now from row 1 on. A start left over from the earlier fill would show
    // other rows or empty cells here.
    gridTakeRows("Test", "Grid_1", received(7, 3), 2, format);
    EXPECT_EQ(gridItemCount("Test", "Grid_1"), 3);
    EXPECT_EQ(gridCell("Test", "Grid_1", 1, 1), "0007");
    EXPECT_EQ(gridCell("Test", "Grid_1", 3, 2), "odd");
    setGridValue("Test", "Grid_1", 1);
    EXPECT_EQ(gridValue("Test", "Grid_1"), 1);

    // Closing the window takes the grid and the rows it holds with it.
    QPointer<QAbstractItemModel> model = view()->model();
    close("Test");
    // Closing leaves the destruction to a deferred event, which is sent here so that the model's
    // end can be checked at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(model.isNull());
}

TEST_F(GridTest, AMillionRowsAndTheLastOneSelected)
{
    int insertions = 0;
    QObject::connect(view()->model(), &QAbstractItemModel::rowsInserted, [&insertions] { ++insertions; });
    show("Test");
    constexpr int kRows = 1000000;
    // No event loop turns within this loop and no other grid call is made, so the million rows
    // stay one pending batch. That is why a single insertion is expected below.
    for (int i = 1; i <= kRows; ++i) {
        char code[16];
        // Seven digits and the closing zero take 8 of the 16 bytes, and the last number, 1000000,
        // has exactly seven digits.
        std::snprintf(code, sizeof code, "%07d", i);
        gridAddItem("Test", "Grid_1", {code, "Item", "Shelf A", "100", "9.99"});
    }
    show("Test");
    // Announces the pending rows before it selects, as the last row has to be in the model to be
    // selected and scrolled to.
    setGridValue("Test", "Grid_1", kRows);
    setFocus("Test", "Grid_1");

    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(gridItemCount("Test", "Grid_1"), kRows);
    EXPECT_EQ(gridValue("Test", "Grid_1"), kRows);
    EXPECT_EQ(gridCell("Test", "Grid_1", kRows, 1), "1000000");
    EXPECT_EQ(gridCell("Test", "Grid_1", 4097, 1), "0004097");
    const QRect last = view()->visualRect(view()->model()->index(kRows - 1, 0));
    EXPECT_TRUE(view()->viewport()->rect().contains(last)) << "scrolled into view";
}

// A sorted grid, as the user sorts it: a click on a header, a second click
// the other way. The kit's calls keep counting rows in the order they were
// added, so that a program never sees the sort.
class SortedGridTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // Enough rows that the list scrolls.
        for (int i = 1; i <= 300; ++i) {
            const std::string code = std::to_string(i);
            // Each row's code equals the kit's row number, which lets the tests turn a shown code
            // back into a row. Descriptions alternate between a capital T and a small a, so an
            // order that minded case would put Tuerca before arandela.
            gridAddItem("Test", "Grid_1",
                        {code, i % 2 ? "Tuerca " + code : "arandela " + code, "A", std::to_string(i % 7), "1.00"});
        }
        show("Test");
    }

    void clickHeader(int column)
    {
        QHeaderView* header = view()->horizontalHeader();
        // The middle of the section, away from its edges, where a press would start resizing the
        // column instead of sorting. The position already allows for sideways scrolling.
        const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    }
    // The texts of a column from the top of the list down.
    std::vector<std::string> shown(int column)
    {
        std::vector<std::string> texts;
        // The model's rows are in the order shown, unlike the kit's numbers, so reading it from
        // row 0 gives the list from top to bottom.
        for (int row = 0; row < view()->model()->rowCount(); ++row)
            texts.push_back(view()->model()->index(row, column).data().toString().toStdString());
        return texts;
    }
    bool selectedRowInView()
    {
        const QModelIndexList selected = view()->selectionModel()->selectedRows();
        // Exactly one row must be selected, and the middle of its first cell must lie in the
        // viewport; a row cut at an edge still counts as in view.
        return selected.size() == 1
               && view()->viewport()->rect().contains(view()->visualRect(selected.first()).center());
    }
};

TEST_F(SortedGridTest, AClickOnAHeaderSortsASecondTheOtherWay)
{
    setGridValue("Test", "Grid_1", 150);
    const std::string selectedCode = gridCell("Test", "Grid_1", 150, 1);
    QHeaderView* header = view()->horizontalHeader();
    EXPECT_FALSE(header->isSortIndicatorShown() && header->sortIndicatorSection() >= 0) << "unsorted at first";

    // One click and the state it should lead to. A click on a newly chosen column sorts it
    // ascending, and another on the same column turns the order round.
    struct Step {
        int column;
        Qt::SortOrder order;
    };
    // Stock holds 0 to 6, each many times: ties keep the order of addition.
    for (const Step step : {Step{3, Qt::AscendingOrder}, Step{3, Qt::DescendingOrder}, Step{1, Qt::AscendingOrder},
                            Step{0, Qt::AscendingOrder}, Step{0, Qt::DescendingOrder}}) {
        SCOPED_TRACE("column " + std::to_string(step.column));
        clickHeader(step.column);
        EXPECT_EQ(header->sortIndicatorSection(), step.column);
        EXPECT_EQ(header->sortIndicatorOrder(), step.order);
        EXPECT_TRUE(header->isSortIndicatorShown());

        // Pairs the sorted column's text with the kit's row number. They are read afresh in each
        // step through the kit, whose numbering must not follow the sort.
        std::vector<std::pair<std::string, int>> expected;
        for (int row = 1; row <= 300; ++row)
            expected.emplace_back(gridCell("Test", "Grid_1", row, step.column + 1), row);
        // Makes plain string comparison give the expected order. Descriptions are lowered, so case
        // does not count. The numeric columns are filled with zeros to 20 characters, so 7 comes
        // before 10, which as bare text would be the other way round.
        const auto key = [&](const std::pair<std::string, int>& item) {
            return step.column == 1 ? QString::fromStdString(item.first).toLower().toStdString()
                                    : std::string(20 - item.first.size(), '0') + item.first;
        };
        // Stable, with the comparison turned round for descending instead of the result reversed,
        // so equal items keep the order of addition both ways. Rows 3, 10 and 17 all have Stock 3
        // and stay in that order.
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            return step.order == Qt::AscendingOrder ? key(a) < key(b) : key(a) > key(b);
        });
        std::vector<std::string> codes;
        for (const auto& item : expected)
            codes.push_back(std::to_string(item.second));
        EXPECT_EQ(shown(0), codes);

        // The selected row is the same item, still in view; the kit's row
        // numbers are those of before.
        EXPECT_EQ(gridValue("Test", "Grid_1"), 150);
        EXPECT_EQ(gridCell("Test", "Grid_1", 150, 1), selectedCode);
        EXPECT_TRUE(selectedRowInView());
        EXPECT_EQ(gridItemCount("Test", "Grid_1"), 300);
    }

    // Selecting by the kit's number selects that item wherever it is shown.
    setGridValue("Test", "Grid_1", 7);
    EXPECT_EQ(gridValue("Test", "Grid_1"), 7);
    EXPECT_EQ(view()->selectionModel()->selectedRows().first().data().toString(), "7");
    EXPECT_TRUE(selectedRowInView());
    // A click on a row gives the kit's number of the item clicked.
    const QModelIndex second = view()->model()->index(view()->rowAt(0) + 1, 0);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(second).center());
    // Works because each code equals the kit's row number of its item.
    EXPECT_EQ(gridValue("Test", "Grid_1"), second.data().toString().toInt());
}

TEST_F(SortedGridTest, TheSortHoldsForTheRowsOfTheNextFill)
{
    clickHeader(1);
    clickHeader(1); // descending
    // Removes the rows and leaves the sort in place for those that follow.
    gridDeleteAllItems("Test", "Grid_1");
    for (const char* name : {"beta", "Alfa", "gamma"})
        gridAddItem("Test", "Grid_1", {"1", name, "", "", ""});
    // Also announces the three pending rows, which shown below reads straight from the model.
    EXPECT_EQ(gridItemCount("Test", "Grid_1"), 3);
    EXPECT_EQ(shown(1), (std::vector<std::string>{"gamma", "beta", "Alfa"}));
    EXPECT_EQ(view()->horizontalHeader()->sortIndicatorSection(), 1);
    // beta was added first and remains the kit's row 1, though it is shown second.
    EXPECT_EQ(gridCell("Test", "Grid_1", 1, 2), "beta");
}

// Keys typed on the grid select the first row, in the order shown, whose cell
// in the sorted column (the first while unsorted) begins with them.
TEST_F(GridTest, TypingSelectsTheFirstRowThatBeginsWithWhatWasTyped)
{
    // The expected numbers below are places in this table counted from 1: 0012 is row 1, 0003 row
    // 2 and so on to 0030, row 6.
    const char* const rows[][2] = {{"0012", "Tornillo Ñandú"}, {"0003", "tuerca"},   {"0120", "ÉCROU"},
                                   {"0007", "ecrou"},          {"1200", "Arandela"}, {"0030", "Tornillo allen"}};
    for (const auto& row : rows)
        gridAddItem("Test", "Grid_1", {row[0], row[1], "", "", ""});
    show("Test");
    setFocus("Test", "Grid_1");
    QTableView* grid = view();
    const auto typed = [&](const QString& keys) {
        kivtest::typeText(grid, keys);
        return gridValue("Test", "Grid_1");
    };
    // Waits longer than the kit's own pause, after which the next key starts a new text. Without
    // it "9" after "12" would be searched as "129".
    const auto pause = [] { QTest::qWait(kiv::gui::kTypeAheadPauseMs + 200); };

    // Unsorted: the code column, read past its leading zeros too.
    EXPECT_EQ(typed("3"), 2);
    EXPECT_EQ(typed("0"), 6) << "keys add up: 30 is 0030";
    pause();
    EXPECT_EQ(typed("12"), 1) << "0012, the first shown of 0012, 0120 and 1200";
    pause();
    EXPECT_EQ(typed("9"), 1) << "nothing begins with 9: the selection stays";

    // Sorted by description: that column, case and accents ignored.
    QHeaderView* header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
    // The order is now Arandela, ÉCROU, ecrou, Tornillo allen, Tornillo Ñandú, tuerca, and typing
    // searches the descriptions.
    pause();
    EXPECT_EQ(typed(QString::fromUtf8("ec")), 3) << "ÉCROU and ecrou tie; ÉCROU was added first";
    pause();
    // With case and accents set aside, Ñ counts as N, so the typed N alone rules out Tornillo
    // allen. The next check finds the same row with the accent typed.
    EXPECT_EQ(typed(QString::fromUtf8("TORNILLO N")), 1);
    pause();
    EXPECT_EQ(typed(QString::fromUtf8("tornillo ñ")), 1);
    pause();
    EXPECT_EQ(typed("tor"), 6) << "Tornillo allen before Tornillo Ñandú";
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
    pause();
    EXPECT_EQ(typed("tor"), 1) << "descending: Tornillo Ñandú first";
    // Neither the clicks on the header nor the searches took the keyboard away from the grid.
    EXPECT_TRUE(grid->hasFocus());
}

// The find line at the foot of the grid: it takes the grid's lowest rows and
// nothing else, steps through the rows found both ways round the ends, and
// Escape closes the bar only.
TEST_F(GridTest, TheFindLineStepsThroughTheRowsFoundAndEscapeClosesOnlyIt)
{
    // The bar's texts are compared in English below, so the language is set before the bar is
    // opened.
    kiv::setProcessLanguage("EN");
    const char* const rows[][3] = {{"1", "Tornillo Ñandú", "Nave 1"}, {"2", "ÉCROU", "Nave 2"},
                                   {"3", "Tuerca", "Estante ecrou"},  {"4", "ecrou", "Nave 1"},
                                   {"5", "Arandela", "Pasillo"},      {"6", "Grifo", "nandu"}};
    for (const auto& row : rows)
        gridAddItem("Test", "Grid_1", {row[0], row[1], row[2], "", ""});
    // The columns to search, counted from 1: Description and Location. The code column is left
    // out.
    setGridFind("Test", "Grid_1", {2, 3});
    show("Test");
    setGridValue("Test", "Grid_1", 1);
    QTableView* grid = view();
    // Taken before the bar opens, to check both that the bar stays within this area and that the
    // grid gets it back afterwards.
    const QRect gridPlace = grid->geometry();
    openGridFind("Test", "Grid_1");

    // The bar's parts are found by object names made from the grid's name and a suffix.
    auto* line = widget("Test")->findChild<QLineEdit*>("Grid_1_FIND_TEXT");
    auto* count = widget("Test")->findChild<QLabel*>("Grid_1_FIND_COUNT");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(count, nullptr);
    QWidget* bar = line->parentWidget();
    EXPECT_TRUE(line->hasFocus());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(grid->geometry().united(bar->geometry()), gridPlace) << "the bar takes the grid's foot";
    // Together with the check before it, this shows that the bar and the grid divide the old area
    // between them without overlapping.
    EXPECT_FALSE(grid->geometry().intersects(bar->geometry()));
    for (const char* button : {"UPDATE", "ADD", "DELETE", "MODIFY", "PRICEPLUS"})
        EXPECT_FALSE(widget("Test", button)->geometry().intersects(bar->geometry())) << button;

    // Typing selects the first row that holds the text from the selected one on.
    kivtest::typeText(line, QString::fromUtf8("ÉCRO"));
    // Three rows hold the text: row 2 and row 4 in the description and row 3 in the location. The
    // search starts at row 1, which does not, and so stops at row 2.
    EXPECT_EQ(gridValue("Test", "Grid_1"), 2);
    EXPECT_EQ(count->text(), "1 of 3");
    struct Step {
        Qt::KeyboardModifiers modifiers;
        int row;
        const char* count;
    };
    // Enter goes from row 2 to 3 and 4, then round the end to 2; with Shift it goes from 2 back
    // round to 4, then to 3.
    const Step steps[] = {
        {Qt::NoModifier, 3, "2 of 3"},    {Qt::NoModifier, 4, "3 of 3"},    {Qt::NoModifier, 2, "1 of 3"},
        {Qt::ShiftModifier, 4, "3 of 3"}, {Qt::ShiftModifier, 3, "2 of 3"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(line, Qt::Key_Return, step.modifiers);
        EXPECT_EQ(gridValue("Test", "Grid_1"), step.row);
        EXPECT_EQ(count->text(), step.count);
    }
    EXPECT_TRUE(line->hasFocus()) << "Enter leaves the focus in the line";

    // A row selected that holds no match; then a text nothing holds.
    setGridValue("Test", "Grid_1", 5);
    // Nothing was typed: the label follows a selection made elsewhere. Row 5 is not one of the
    // rows found, so the total is given without a position.
    EXPECT_EQ(count->text(), "Found: 3");
    line->selectAll();
    // The old text is selected, so the first key replaces it. The search runs with each key: "n"
    // is already in Arandela on row 5, which stays selected, and "na" moves on to row 6. Accents
    // are ignored, so Ñandú on row 1 matches as well.
    QTest::keyClicks(line, "nandu");
    EXPECT_EQ(gridValue("Test", "Grid_1"), 6) << "from the selected row on, in the descriptions and locations";
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(gridValue("Test", "Grid_1"), 1) << "round the end";
    // The line now holds "nandux". A text without a match leaves the selection on the row found
    // last.
    QTest::keyClicks(line, "x");
    EXPECT_EQ(count->text(), "Not found");
    EXPECT_EQ(gridValue("Test", "Grid_1"), 1);

    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_TRUE(isVisible("Test")) << "Escape in the find line closes the bar only";
    EXPECT_FALSE(bar->isVisible());
    // The grid has its full height again, exactly as before the bar was opened.
    EXPECT_EQ(grid->geometry(), gridPlace);
    EXPECT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(isWindowDefined("Test")) << "on the grid, Escape still closes the window";
}

} // namespace
