// Start-up: the settings it reads, the language it selects, and the main window.

#include "app.h"
#include "app_test_support.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"
#include "sqltab/sqltab.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using apptest::ScratchDirectory;
using apptest::writeFile;

// Start-up with none of the four files readable: the main window comes up
// and every setting is empty.
bool startUpAmongOddFiles()
{
    ScratchDirectory scratch;
    const char* const names[] = {"sql.server.dat", "sql.user.dat", "sql.database.dat", "sql.password.dat"};
    // Index i + 1 gives the four files entries 1 to 4 of the odd-file table, so a different entry
    // stands in for each file and entry 0 is left out here.
    for (std::size_t i = 0; i < std::size(names); ++i)
        apptest::oddFiles()[i + 1].make(names[i]);
    kiv::app::startUp();
    const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
    return settings.server.empty() && settings.user.empty() && settings.database.empty() && settings.password.empty()
           && kiv::gui::isWindowDefined("Main");
}

TEST(StartUp, OddSettingsFilesGiveEmptySettings)
{
    // In the threadsafe style the death test runs the test program again for its child instead of
    // going on from a fork. Start-up therefore meets a fresh process, whatever other tests have
    // already set up in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child. The helper returns before _Exit is called, so its scratch
    // directory is destroyed first; _Exit then skips static destructors and exit handlers. The
    // empty pattern matches whatever the child printed, which leaves the exit code to decide.
    EXPECT_EXIT(std::_Exit(startUpAmongOddFiles() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Start-up in a directory where nothing can be written: it reads what it can
// and writes nothing, so it comes up as anywhere else.
bool startUpInAnUnwritableDirectory()
{
    ScratchDirectory scratch;
    writeFile("sql.server.dat", "localhost");
    // The comparison below expects these three bytes to be read back as "abc", so the password
    // file does not hold the plain text.
    writeFile("sql.password.dat", "\x9F\x9E\x9D");
    // Both files have to exist before the directory is closed to writing. The result also sets the
    // expectation: with ReadOnly the values must come through, otherwise both settings must be
    // empty.
    const bool readable = apptest::makeCurrentDirectoryUnwritable() == apptest::Unwritable::ReadOnly;
    kiv::app::startUp();
    const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
    return settings.server == (readable ? "localhost" : "") && settings.password == (readable ? "abc" : "")
           && kiv::gui::isWindowDefined("Main");
}

TEST(StartUp, AnUnwritableDirectoryChangesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(startUpInAnUnwritableDirectory() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Start-up runs once per process, so it is checked in processes of their own.
bool startUpReadsTheFiles()
{
    ScratchDirectory scratch;
    // The two leading blanks and the closing 0x1A byte must be gone from the setting, which is
    // compared with plain "localhost" below.
    writeFile("sql.server.dat", "  localhost\x1A");
    writeFile("sql.user.dat", "kiv");
    writeFile("sql.password.dat", "\x9F\x9E\x9D");
    // no sql.database.dat
    kiv::app::startUp();
    const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
    // A death test that fails shows what its child wrote to stderr, so this line tells which value
    // was wrong when the exit code alone would not.
    std::fprintf(stderr, "server[%s] user[%s] database[%s] password[%s] language[%s]\n", settings.server.c_str(),
                 settings.user.c_str(), settings.database.c_str(), settings.password.c_str(),
                 kiv::processLanguage().c_str());
    // The absent database file must give an empty setting, not a failure. Start-up defines the
    // main window but leaves it hidden, and the current connection is still 0.
    return settings.server == "localhost" && settings.user == "kiv" && settings.database.empty()
           && settings.password == "abc" && kiv::processLanguage() == "ES" && kiv::gui::isWindowDefined("Main")
           && !kiv::gui::isVisible("Main") && kiv::sqltab::currentConnection() == 0;
}

TEST(StartUp, ReadsTheSettingsSelectsSpanishAndConnectsNowhere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(startUpReadsTheFiles() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

int runMainUntilItsWindowCloses()
{
    ScratchDirectory scratch;
    bool shown = false;
    // Queued before MAIN is called, because nothing after that call runs until it returns. The
    // lambda holds a reference to shown, which outlives the call.
    QTimer::singleShot(100, [&shown] {
        shown = kiv::gui::isVisible("Main");
        kiv::gui::close("Main");
    });
    char name[] = "kivsqltest";
    char* argv[] = {name, nullptr};
    const int code = kiv::app::MAIN(1, argv);
    // 99 keeps a run whose window was not visible when the timer fired from passing as a clean
    // exit with 0.
    return shown ? code : 99;
}

// Asked from a shell without a display, the program says what it is and
// which version, and ends with 0 without opening a window.
TEST(StartUp, HelpAndVersionAnswerOnTheTerminalWithoutADisplay)
{
    struct Case {
        const char* argument;
        const char* begins;
    };
    const Case cases[] = {{"--help", "Usage: kivsqltest"}, {"-h", "Usage: kivsqltest"}, {"--version", "kivsqltest "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // env -u removes the display variables for this one command only. The quotes keep a path
        // with spaces in one piece, and 2>&1 brings error output into the same pipe.
        const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") + KIV_PROGRAM
                                    + "' " + c.argument + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        // fgets takes at most 255 characters at a time, so a longer line arrives in pieces that
        // are joined here. Reading to the end before pclose keeps the program from blocking on a
        // full pipe.
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        // pclose waits for the command and returns its wait status, which is 0 only after a normal
        // exit with code 0.
        const int status = ::pclose(pipe);
        EXPECT_EQ(status, 0) << output;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: text in front of the expected words gives npos, not 0.
        EXPECT_EQ(output.rfind(c.begins, 0), 0u) << output;
    }
}

TEST(StartUp, MainEndsWithCodeZeroWhenTheMainWindowCloses)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(runMainUntilItsWindowCloses()), ::testing::ExitedWithCode(0), "");
}

// These tests run in the test process itself and share one started application, so window state
// that one of them changes is still there for the next.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { apptest::startUpOnce(); }
};

TEST_F(MainWindowTest, HasItsCaptionGeometryAndButtons)
{
    QWidget* window = apptest::control("Main", "TEST")->window();
    EXPECT_EQ(window->windowTitle(), "KIV SQL Test");
    EXPECT_EQ(window->frameGeometry().size(), QSize(550, 350));
    const QPoint screenCentre = window->screen()->availableGeometry().center();
    // Centres are whole pixels, so rounding may shift them a little: one pixel off both ways adds
    // up to 2 and passes, two and one make 3 and fail.
    EXPECT_LE((window->frameGeometry().center() - screenCentre).manhattanLength(), 2) << "not centred";

    struct Button {
        const char* name;
        const char* caption;
        QRect rect; // column, row, width, height in the client area
    };
    const Button buttons[] = {
        {"TEST", "Test Library", QRect(200, 170, 100, 28)},
        {"CREATE_TABLE", "Create Table", QRect(200, 120, 100, 28)},
        {"LOGIN", "Set Connection Params", QRect(170, 70, 160, 28)},
    };
    for (const Button& expected : buttons) {
        SCOPED_TRACE(expected.name);
        auto* button = qobject_cast<QAbstractButton*>(apptest::control("Main", expected.name));
        // The cast gives null both for a missing control and for one that is not a button, and the
        // checks below dereference it.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), expected.caption);
        // mapTo turns the button's own origin into window coordinates, so the comparison holds
        // even if the button sits inside another widget.
        EXPECT_EQ(QRect(button->mapTo(window, QPoint(0, 0)), button->size()), expected.rect);
        const QFont font = button->font();
        EXPECT_EQ(font.family(), "Arial");
        EXPECT_EQ(font.pointSize(), 9);
        EXPECT_FALSE(font.bold() || font.italic() || font.underline() || font.strikeOut());
        EXPECT_TRUE(button->toolTip().isEmpty());
    }
}

TEST_F(MainWindowTest, FocusStartsOnTestLibraryAndTabFollowsDefinition)
{
    QWidget* test = apptest::control("Main", "TEST");
    QWidget* create = apptest::control("Main", "CREATE_TABLE");
    QWidget* login = apptest::control("Main", "LOGIN");
    QWidget* window = test->window();
    kiv::gui::show("Main");
    // focusWidget() reports a widget only once the application has an active window, so the focus
    // checks have to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), test);
    // The key goes to whichever widget has the focus now, so each step starts where the last one
    // ended. The order runs up the window, from row 170 to 120 to 70, and then wraps round to the
    // first button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), create);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), login);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), test);
    // Hides the shared window again, so that later tests in this process do not find it open.
    kiv::gui::hide("Main");
}

} // namespace
