// The fatal-error path: each fatal case in a child process that shows the
// real "Program Error" box, appends to ErrorLog.Htm and ends with code 1.

#include "guikit/fatal_error.h"
#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"
#include "support/modal.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

// Outside the anonymous namespace so that it has a name in the caller chain.
namespace guikit_fatal_test {
// Kept out of line so that it has a stack frame of its own; inlined, its name could be missing
// from the chain the test searches.
[[gnu::noinline]] std::string chainFromHere() { return kiv::gui::callerChain(); }
} // namespace guikit_fatal_test

namespace {

using namespace kiv;
using namespace kiv::gui;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed search
// in the caller.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& path, const std::string& content)
{
    // Truncating matters in the fatal test: parent and child both run this write, and the log must
    // still hold the earlier entry just once.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A working directory of the case's own: cases may run in parallel, and
// each must find its own log.
class ScopedDirectory {
public:
    // The old path is saved before the move. An existing directory is accepted with its files, so
    // a case must remove or overwrite a log left by a previous run.
    explicit ScopedDirectory(const std::string& name) : previous_(fs::current_path())
    {
        fs::create_directories(name);
        fs::current_path(name);
    }
    // Going back lets the next relative name resolve beside this directory instead of inside it.
    ~ScopedDirectory() { fs::current_path(previous_); }
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;

private:
    fs::path previous_;
};

TEST(ErrorLogTest, EscapesHtml)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a < b && c > d", "a &lt; b &amp;&amp; c &gt; d"},
        {"'Main' \"x\"", "&#39;Main&#39; &quot;x&quot;"},
        {"ñ", "ñ"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(htmlEscaped(c.text), c.escaped);
    }
}

TEST(ErrorLogTest, AppendsEntriesWithDateTimeTextAndCallers)
{
    ScopedDirectory directory("error_log_append");
    // A log left by a previous run would add its own stamps to the two counted below.
    fs::remove(kErrorLogName);
    ASSERT_TRUE(appendErrorLogEntry(kErrorLogName, "first <one>", "main\n"));
    const std::string afterFirst = readFile(kErrorLogName);
    ASSERT_TRUE(appendErrorLogEntry(kErrorLogName, "second", "caller\nmain\n"));
    const std::string log = readFile(kErrorLogName);

    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.rfind(afterFirst, 0), 0u) << "the earlier entry is kept as it was";
    EXPECT_NE(afterFirst.find("first &lt;one&gt;"), std::string::npos);
    EXPECT_NE(log.find("second"), std::string::npos);
    EXPECT_NE(log.find("caller\nmain\n"), std::string::npos);
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    const auto stamps = std::distance(std::sregex_iterator(log.begin(), log.end(), stamp), std::sregex_iterator());
    EXPECT_EQ(stamps, 2);
    EXPECT_FALSE(appendErrorLogEntry("no/such/directory/ErrorLog.Htm", "x", "")) << "a failure is reported";
}

TEST(ErrorLogTest, CallerChainNamesTheCallers)
{
    const std::string chain = guikit_fatal_test::chainFromHere();
    // Demangled: the mangled symbol has no "::".
    EXPECT_NE(chain.find("guikit_fatal_test::chainFromHere"), std::string::npos) << chain;
    // The chain must leave out the function that collects it.
    EXPECT_EQ(chain.find("kiv::gui::callerChain"), std::string::npos) << "the chain starts at the caller";
}

// Handler for the box in the child: reports what it saw on stderr, where the
// parent's regex reads it, then presses OK as the user would.
void answerProgramErrorBox(QWidget* widget)
{
    // Any other widget prints a line that the parent's regex does not match, so the case fails;
    // closing it keeps the child from waiting on it.
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (!box) {
        std::fprintf(stderr, "NOT A BOX\n");
        widget->close();
        return;
    }
    const kivtest::SeenBox seen = kivtest::describe(box);
    std::fprintf(stderr, "BOX[%s|%s|%s|%s]\n", qPrintable(seen.title), qPrintable(seen.icon),
                 qPrintable(seen.buttons.join(',')), qPrintable(seen.text));
    // Flushed before the press, because pressing OK lets the fatal path go on to end the process.
    std::fflush(stderr);
    kivtest::pressButton(box, "OK");
}

// The trigger runs in the child only. The text is kept unescaped: the box must show it as it is,
// the log in its HTML form.
struct FatalCase {
    const char* name;
    std::function<void()> trigger;
    std::string text; // the error text, exactly
    std::string title = "Program Error";
};

void defineMain()
{
    defineWindow("Main", WindowKind::Main, "KIV SQL Test", {0, 0, 400, 300});
    endDefinition("Main");
}

// Each name becomes part of a test name and of a directory name, so it must be unique and made of
// letters, digits or underscores.
const FatalCase kFatalCases[] = {
    {"UndefinedWindow", [] { show("Nowhere"); }, "Window 'Nowhere' is not defined"},
    {"UndefinedControl",
     [] {
         defineMain();
         // The window is found although it was defined as "Main", so the error is about the
         // control; the message repeats the caller's spelling.
         setFocus("main", "Nope");
     },
     "Control 'Nope' of window 'main' is not defined"},
    {"WindowDefinedTwice",
     [] {
         defineMain();
         defineWindow("MAIN", WindowKind::Modal, "again", {0, 0, 100, 100});
     },
     "Window 'MAIN' is already defined"},
    {"AddItemOfTheWrongWidth",
     [] {
         defineMain();
         defineGrid("Main", "Grid_1", {0, 0, 300, 200}, {{"A", 50, Align::Left}, {"B", 50, Align::Left}}, Font{});
         // A row of the right width goes in first, so only the three texts that follow can cause
         // the error.
         gridAddItem("Main", "Grid_1", {"1", "2"});
         gridAddItem("Main", "Grid_1", {"1", "2", "3"});
     },
     "AddItem on grid 'Grid_1' of window 'Main' with 3 texts for 2 columns"},
    {"FindInAColumnTheGridHasNot",
     [] {
         defineMain();
         defineGrid("Main", "Grid_1", {0, 0, 300, 200}, {{"A", 50, Align::Left}, {"B", 50, Align::Left}}, Font{});
         // Columns count from 1 here: 2 is the last of the two and is accepted, while in the next
         // call 1 passes and 3 is named in the error.
         setGridFind("Main", "Grid_1", {2});
         setGridFind("Main", "Grid_1", {1, 3});
     },
     "Grid 'Grid_1' of window 'Main' has no column 3"},
    {"ExceptionEscapingACallback",
     [] {
         defineMain();
         defineButton("Main", "BOOM", "Boom", {10, 10, 100, 28}, Font{},
                      [] { throw std::runtime_error("disk <full> & more"); });
         // The click runs the callback before it returns, so the exception is thrown inside the
         // trigger.
         qobject_cast<QPushButton*>(widget("Main", "BOOM"))->click();
     },
     "Unhandled error: disk <full> & more"},
    // The kit's own words follow the process language; what the exception
    // said stays as it was.
    {"ExceptionEscapingACallbackInSpanish",
     [] {
         // The language is set in the child alone, so the other cases keep theirs.
         kiv::setProcessLanguage("ES");
         defineMain();
         defineButton("Main", "BOOM", "Boom", {10, 10, 100, 28}, Font{},
                      [] { throw std::runtime_error("disk <full> & more"); });
         qobject_cast<QPushButton*>(widget("Main", "BOOM"))->click();
     },
     "Error no controlado: disk <full> & more", "Error del programa"},
};

// googletest finds this overload by argument type and prints the name in place of the object's raw
// bytes.
void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.name; }

class FatalPathTest : public ::testing::TestWithParam<FatalCase> {};

// Puts a backslash before each regex special character, so "a.b" becomes "a\.b" and matches only
// itself.
std::string regexEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

TEST_P(FatalPathTest, ShowsTheBoxAppendsToTheLogAndExits)
{
    // The child runs in a fresh process of its own rather than a fork of
    // this one, which already runs Qt.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase& c = GetParam();
    // In the threadsafe style the child runs this test again from its start up to the death test,
    // so it enters the same directory and rewrites the same log before the trigger appends to it.
    ScopedDirectory directory(std::string("fatal_") + c.name);
    const std::string earlier = "<p>an earlier entry</p>\n";
    writeFile(kErrorLogName, earlier);

    // The answerer must be in place before the trigger, which does not get past the modal box
    // until someone presses OK. A trigger that returns fails the case, as the child has then not
    // exited.
    EXPECT_EXIT(
        {
            kivtest::ModalAnswerer answerer;
            answerer.then(answerProgramErrorBox);
            c.trigger();
        },
        ::testing::ExitedWithCode(1),
        "BOX\\[" + regexEscaped(c.title) + "\\|critical\\|OK\\|" + regexEscaped(c.text) + "\\]");

    const std::string log = readFile(kErrorLogName);
    EXPECT_EQ(log.rfind(earlier, 0), 0u) << "appended, not truncated";
    // For the thrown text this looks for "disk &lt;full&gt; &amp; more".
    EXPECT_NE(log.find(htmlEscaped(c.text)), std::string::npos) << log;
    // The bracket and plus sign matter: a plain "main" would already match the error text that
    // names window 'main'.
    EXPECT_NE(log.find("(main+"), std::string::npos) << "the chain of callers reaches main";
}

// The table stands above in the same file, so it is initialised before its values are copied here.
INSTANTIATE_TEST_SUITE_P(Cases, FatalPathTest, ::testing::ValuesIn(kFatalCases),
                         [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

} // namespace
