// The message window: shown with the progress text while an operation runs,
// hidden after, under the boxes.

#include "sql_test_support.h"

namespace {

// The fixture, its helpers and the names they use.
using namespace sqltest;

TEST_F(SqlTest, MessageWindowIsDefinedOnceAndReused)
{
    // ctest runs each case in a process of its own: there this New is the first.
    const bool firstOfProcess = !kiv::gui::isWindowDefined(kWindow);
    SQL& first = make(false);
    QWidget* window = messageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->frameGeometry().size(), QSize(400, 40));
    if (firstOfProcess) {
        const QPoint offCentre =
            window->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        EXPECT_LE(offCentre.manhattanLength(), 2);
    }
    const QImage look = window->grab().toImage();

    QLabel* label = messageLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(10, 3, 380, 25));
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().family(), "Arial");
    EXPECT_EQ(label->font().pointSize(), 9);
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    // White: the window's own background around the label, and the label's
    // corners (its centre may hold an earlier object's text).
    for (const QPoint at : {QPoint(2, 1), QPoint(5, 33), QPoint(395, 37), QPoint(12, 4), QPoint(388, 27)}) {
        SCOPED_TRACE(at.x());
        EXPECT_EQ(look.pixelColor(at), QColor(255, 255, 255));
    }

    // Moved and given a text by the first object, it stays so for the next.
    first.lShowMsgs = true;
    ASSERT_TRUE(connectTo(first));
    const QPoint moved = window->pos() + QPoint(17, 11);
    window->move(moved);

    make(false); // the second object
    EXPECT_EQ(messageWindow(), window);
    EXPECT_EQ(messageLabel(), label);
    EXPECT_EQ(window->pos(), moved);
    EXPECT_EQ(label->text().toStdString(), "SQL: Connecting...");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SqlTest, MessageWindowShowsWhileConnectSelectAndExecRunThenHides)
{
    SQL& sql = make(false);
    sql.lShowMsgs = true;
    ShowRecorder recorder(messageWindow());
    ASSERT_TRUE(connectTo(sql));
    ASSERT_TRUE(sql.Select("SELECT 1", "shown"));
    ASSERT_TRUE(sql.Exec("SELECT 1"));
    ASSERT_TRUE(sql.Update("sql_items", "", one("stock", Value::number(1))));
    const std::vector<std::string> expected = {"show:SQL: Connecting...", "hide", "show:SQL: Processing...", "hide",
                                               "show:SQL: Processing...", "hide", "show:SQL: Processing...", "hide"};
    EXPECT_EQ(recorder.events, expected);
    EXPECT_FALSE(messageWindow()->isVisible());

    // Quiet: the window is never shown.
    recorder.events.clear();
    sql.lShowMsgs = false;
    ASSERT_TRUE(sql.Exec("SELECT 1"));
    ASSERT_TRUE(sql.Select("SELECT 1", "quiet"));
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(SqlTest, ShowMessageOfNonTextEmptiesTheLabelAndShowsEntry14)
{
    SQL& sql = make(false);
    sql.lShowMsgs = true;
    ASSERT_TRUE(SqlTestAccess::showMessage(sql, Value("before")));
    EXPECT_EQ(messageLabel()->text().toStdString(), "before");
    EXPECT_FALSE(sql.lError());

    std::vector<BoxSeen> boxes;
    bool result = true;
    {
        kivtest::ModalAnswerer answerer;
        answerer.then(recordBox(boxes));
        result = SqlTestAccess::showMessage(sql, Value::number(5));
    }
    EXPECT_FALSE(result);
    EXPECT_TRUE(sql.lError());
    EXPECT_EQ(sql.cErrorDesc(), "ShowMessage() Param Type Error");
    EXPECT_EQ(messageLabel()->text().toStdString(), "");
    EXPECT_TRUE(messageWindow()->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box.text.toStdString(), "ShowMessage() Param Type Error");
    EXPECT_EQ(boxes[0].box.title.toStdString(), "ShowMessage() Param Type Error");
    EXPECT_EQ(boxes[0].box.icon, "warning");
    EXPECT_TRUE(boxes[0].windowVisible);

    // Quiet: the same state, no box.
    sql.lShowMsgs = false;
    ASSERT_TRUE(SqlTestAccess::showMessage(sql, Value("again")));
    {
        kivtest::ModalAnswerer none;
        EXPECT_FALSE(SqlTestAccess::showMessage(sql, Value()));
    }
    EXPECT_EQ(sql.cErrorDesc(), "ShowMessage() Param Type Error");
    EXPECT_EQ(messageLabel()->text().toStdString(), "");
    kiv::gui::hide(kWindow);
}

} // namespace
