// Start-up: the settings files as start-up reads them, and the main window.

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

struct ReadCase {
    const char* name;
    std::optional<std::string> content; // nothing: no file
    bool isPassword;
    std::string expected;
};

std::string allBytes()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

const ReadCase kReadCases[] = {
    {"missing file", std::nullopt, false, ""},
    {"missing password file", std::nullopt, true, ""},
    {"empty file", std::string(), false, ""},
    {"empty password file", std::string(), true, ""},
    {"plain host", std::string("db.example.org"), false, "db.example.org"},
    {"one final 0x1A dropped", std::string("host\x1A"), false, "host"},
    {"only one 0x1A dropped", std::string("host\x1A\x1A"), false, "host\x1A"},
    {"0x1A inside kept", std::string("ho\x1Ast"), false, "ho\x1Ast"},
    {"two blanks around a host", std::string("  host  "), false, "host"},
    {"host with CR LF keeps them", std::string("host\r\n"), false, "host\r\n"},
    {"trailing tab kept", std::string("host\t"), false, "host\t"},
    {"leading tab CR LF blank dropped", std::string("\t\r\n host"), false, "host"},
    {"blanks before the 0x1A trimmed", std::string(" host  \x1A"), false, "host"},
    {"password stored descended", std::string("\x9F\x9E\x9D"), true, "abc"},
    // The stored form is trimmed before the transform is undone.
    {"password: stored 0x1A, blanks, tab, CR, LF removed", std::string("\x20\x09\x0D\x0A\x9F\x9E\x9D\x20\x20\x1A"),
     true, "abc"},
    {"password: inner and final blanks survive (stored 0xE0)", std::string("\x9F\xE0\x9E\xE0"), true, "a b "},
    {"password: a stored leading blank is trimmed away", std::string("\x20\x9F"), true, "a"},
    {"password: trailing stored CR LF stay", std::string("\x9F\x0D\x0A"), true, "a\xF3\xF6"},
    {"password: zero byte stays zero", std::string("\x9F\x00\x9E", 3), true, std::string("a\0b", 3)},
    {"binary: every byte value, kept whole", allBytes(), false, allBytes()},
    {"the largest file that can hold a setting", std::string(std::size_t{64} * 1024, 'h'), false,
     std::string(std::size_t{64} * 1024, 'h')},
    {"one byte more is no settings file", std::string(64 * 1024 + 1, 'h'), false, ""},
};

TEST(SettingsFileRead, FollowsEveryRule)
{
    for (const ReadCase& test : kReadCases) {
        SCOPED_TRACE(test.name);
        ScratchDirectory scratch;
        const std::string name = test.isPassword ? "sql.password.dat" : "sql.server.dat";
        if (test.content)
            writeFile(name, *test.content);
        EXPECT_EQ(kiv::app::readSettingFile(name, test.isPassword), test.expected);
    }
}

// Things that stand where a settings file should: none of them holds a
// setting, none may hold start-up up (a FIFO without a writer, a device that
// never ends) or take all memory (a sparse file of gigabytes).
struct OddFile {
    const char* name;
    std::function<void(const char*)> make;
};

const OddFile kOddFiles[] = {
    {"a directory", [](const char* name) { std::filesystem::create_directory(name); }},
    {"a FIFO without a writer", [](const char* name) { ASSERT_EQ(::mkfifo(name, 0600), 0); }},
    {"a link to a device that never ends",
     [](const char* name) { std::filesystem::create_symlink("/dev/zero", name); }},
    {"a sparse file of 4 GiB",
     [](const char* name) {
         writeFile(name, "host");
         std::filesystem::resize_file(name, std::uintmax_t{4} << 30);
     }},
    {"a dangling link", [](const char* name) { std::filesystem::create_symlink("no-such-file", name); }},
    {"a link to itself", [](const char* name) { std::filesystem::create_symlink(name, name); }},
};

TEST(SettingsFileRead, WhatIsNoReadableFileGivesEmpty)
{
    for (const OddFile& odd : kOddFiles) {
        SCOPED_TRACE(odd.name);
        ScratchDirectory scratch;
        odd.make("sql.user.dat");
        EXPECT_EQ(kiv::app::readSettingFile("sql.user.dat", false), "");
        EXPECT_EQ(kiv::app::readSettingFile("sql.user.dat", true), "");
    }
    // Without read permission: unreadable, except for the superuser, who
    // reads it like any file.
    ScratchDirectory scratch;
    writeFile("sql.user.dat", "someone");
    ASSERT_EQ(::chmod("sql.user.dat", 0), 0);
    EXPECT_EQ(kiv::app::readSettingFile("sql.user.dat", false), ::geteuid() == 0 ? "someone" : "");
}

// Start-up with none of the four files readable: the main window comes up
// and every setting is empty.
bool startUpAmongOddFiles()
{
    ScratchDirectory scratch;
    const char* const names[] = {"sql.server.dat", "sql.user.dat", "sql.database.dat", "sql.password.dat"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        kOddFiles[i + 1].make(names[i]);
    kiv::app::startUp();
    const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
    return settings.server.empty() && settings.user.empty() && settings.database.empty() && settings.password.empty()
           && kiv::gui::isWindowDefined("Main");
}

TEST(StartUp, OddSettingsFilesGiveEmptySettings)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(startUpAmongOddFiles() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Start-up in a directory where nothing can be written: it reads what it can
// and writes nothing, so it comes up as anywhere else.
bool startUpInAnUnwritableDirectory()
{
    ScratchDirectory scratch;
    writeFile("sql.server.dat", "localhost");
    writeFile("sql.password.dat", "\x9F\x9E\x9D");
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
    writeFile("sql.server.dat", "  localhost\x1A");
    writeFile("sql.user.dat", "kiv");
    writeFile("sql.password.dat", "\x9F\x9E\x9D");
    // no sql.database.dat
    kiv::app::startUp();
    const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
    std::fprintf(stderr, "server[%s] user[%s] database[%s] password[%s] language[%s]\n", settings.server.c_str(),
                 settings.user.c_str(), settings.database.c_str(), settings.password.c_str(),
                 kiv::processLanguage().c_str());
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
    QTimer::singleShot(100, [&shown] {
        shown = kiv::gui::isVisible("Main");
        kiv::gui::close("Main");
    });
    char name[] = "kivsqltest";
    char* argv[] = {name, nullptr};
    const int code = kiv::app::MAIN(1, argv);
    return shown ? code : 99;
}

TEST(StartUp, MainEndsWithCodeZeroWhenTheMainWindowCloses)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(runMainUntilItsWindowCloses()), ::testing::ExitedWithCode(0), "");
}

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
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), expected.caption);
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), test);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), create);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), login);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), test);
    kiv::gui::hide("Main");
}

} // namespace
