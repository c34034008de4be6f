/*
 * Puts the application's tests in a known state and drives the program through its real widgets. A
 * StockTest sets up in a fixed order: start-up and server route, scratch directory, the test's own
 * connection, then a fresh table; it tears down with the scratch directory last. The program's
 * state, the current directory and the socket route belong to the whole process, so a change made
 * by one test has to be undone before the next. The dialog helpers work inside the modal loop that
 * a click starts, which is why their answers must be queued before the click.
 */
#include "app_test_support.h"

#include "app.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"
#include "sqltab/sqltab.h"
#include "support/keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace apptest {

namespace fs = std::filesystem;

// The old directory is remembered first, because the candidate path is built from it and the
// destructor goes back to it.
ScratchDirectory::ScratchDirectory() : previous_(fs::current_path().string())
{
    static std::atomic<int> counter{0};
    for (;;) {
        const fs::path candidate =
            fs::path(previous_) / ("scratch-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // create_directory returns false when the name is already a directory, so a leftover from
        // an earlier process with the same pid only moves the counter on: scratch-4711-0 taken,
        // scratch-4711-1 tried next. Other failures throw, so the loop cannot spin on them.
        if (fs::create_directory(candidate)) {
            path_ = candidate.string();
            break;
        }
    }
    fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    // The error_code overloads keep a destructor from throwing. The process steps out of the
    // directory before it is removed, or it would be left standing in one that no longer exists.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    // A test may have made it read-only.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // A directory already removed by makeCurrentDirectoryUnwritable is no error here: remove_all
    // then simply finds nothing.
    fs::remove_all(path_, ignored);
}

namespace {

bool canCreateFiles()
{
    // Creation is really tried, since mode bits say nothing about what root may do. O_EXCL makes
    // an existing probe.tmp count as a failure.
    const int fd = ::open("probe.tmp", O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink("probe.tmp");
    return true;
}

} // namespace

Unwritable makeCurrentDirectoryUnwritable()
{
    std::filesystem::permissions(".", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                          | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    Unwritable kind = Unwritable::ReadOnly;
    if (canCreateFiles()) {
        // Permissions do not hold the superuser back; a directory that is
        // gone takes no new file from anyone.
        fs::permissions(".", fs::perms::owner_all);
        // The absolute path is passed because rmdir refuses "." itself. From here on asking for
        // the current path fails, so ScratchDirectory relies on its stored paths to get out.
        fs::remove_all(fs::current_path());
        kind = Unwritable::Removed;
    }
    // Probes again after either branch, so the returned kind comes with a check of its effect.
    EXPECT_FALSE(canCreateFiles()) << "the directory still takes new files";
    return kind;
}

// A fatal failure returns from this function only; a caller that must stop too has to wrap the
// call in ASSERT_NO_FATAL_FAILURE.
void writeFile(const std::string& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << name;
}

std::optional<std::string> readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return std::nullopt;
    // An empty file gives an empty string, distinct from the nullopt of a file that cannot be
    // opened.
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<OddFile>& oddFiles()
{
    static const std::vector<OddFile> files = {
        {"a directory", [](const char* name) { fs::create_directory(name); }},
        {"a FIFO without a writer", [](const char* name) { ASSERT_EQ(::mkfifo(name, 0600), 0); }},
        {"a link to a device that never ends", [](const char* name) { fs::create_symlink("/dev/zero", name); }},
        {"a sparse file of 4 GiB",
         [](const char* name) {
             // Four real bytes come first, then the size is raised to 4 << 30 = 4294967296 bytes;
             // the rest is a hole that reads as zeros. The shift is done in uintmax_t because it
             // would overflow an int.
             writeFile(name, "host");
             fs::resize_file(name, std::uintmax_t{4} << 30);
         }},
        {"a dangling link", [](const char* name) { fs::create_symlink("no-such-file", name); }},
        {"a link to itself", [](const char* name) { fs::create_symlink(name, name); }},
    };
    return files;
}

void startUpOnce()
{
    // Must precede anything that connects, as the client library picks up the socket path only
    // once.
    routeServerSocket();
    // The defined main window serves as the "already started" mark. Later calls skip start-up but
    // still reset the connection settings below, which a test may have changed.
    if (!kiv::gui::isWindowDefined("Main")) {
        // Start-up reads the settings files of the current directory; an
        // empty scratch directory keeps whatever lies in the test's own out.
        ScratchDirectory empty;
        kiv::app::startUp();
    }
    useTestServer();
}

void useTestServer()
{
    kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
    settings.server = kivtest::TestServer::server();
    settings.user = kivtest::TestServer::user();
    settings.password = kivtest::TestServer::password();
    settings.database = kivtest::TestServer::database();
}

namespace {

// Where this process's connections of the program reach the test server: a
// symbolic link of our own to its socket (see routeServerSocket).
struct SocketRoute {
    std::string directory;
    std::string link;
    std::string target;
    bool routed = false;

    // Runs at process exit, as the route is a function-local static. The link goes first because
    // rmdir removes only an empty directory; a link already taken away does no harm.
    ~SocketRoute()
    {
        if (!directory.empty()) {
            ::unlink(link.c_str());
            ::rmdir(directory.c_str());
        }
    }
};

SocketRoute& socketRoute()
{
    static SocketRoute route;
    return route;
}

} // namespace

void routeServerSocket()
{
    SocketRoute& route = socketRoute();
    if (route.routed)
        return;
    // Set before the work, so it means "tried", not "succeeded": a failed attempt is not repeated
    // in this process.
    route.routed = true;
    const char* socket = std::getenv("KIVTEST_SOCKET");
    if (!socket || !*socket)
        socket = std::getenv("MYSQL_UNIX_PORT");
    // An empty variable counts as unset. With neither variable given, the link stays empty and
    // both takeServerDown and bringServerBack return false.
    if (!socket || !*socket)
        return;
    route.target = socket;
    // A unix socket path must stay short, so the link lives under /tmp.
    char pattern[] = "/tmp/kivapp.XXXXXX";
    // mkdtemp writes the unique name over the X characters, so the pattern has to be a writable
    // array.
    if (!::mkdtemp(pattern))
        return;
    route.directory = pattern;
    route.link = route.directory + "/sock";
    if (::symlink(route.target.c_str(), route.link.c_str()) != 0)
        return;
    ::setenv("MYSQL_UNIX_PORT", route.link.c_str(), 1);
}

bool takeServerDown()
{
    const SocketRoute& route = socketRoute();
    // The connections the program keeps open between actions go too, as
    // they would with the server.
    kiv::sqltab::closeIdleConnections();
    // Removing the link stops new connects only; open connections survive it, hence the closing
    // above. A second call in a row returns false, since there is no link left to remove.
    return !route.link.empty() && ::unlink(route.link.c_str()) == 0;
}

// symlink fails when the link still exists, so calling this with the server up returns false and
// changes nothing. StockTest::TearDown relies on that and calls it unconditionally.
bool bringServerBack()
{
    const SocketRoute& route = socketRoute();
    return !route.link.empty() && ::symlink(route.target.c_str(), route.link.c_str()) == 0;
}

QWidget* control(std::string_view window, std::string_view name)
{
    QWidget* widget = kiv::gui::widget(window, name);
    EXPECT_NE(widget, nullptr) << "no control " << name << " in " << window;
    return widget;
}

void click(std::string_view window, std::string_view button)
{
    // A null control casts to null, so a missing control and one of another type both stop here.
    auto* pressable = qobject_cast<QAbstractButton*>(control(window, button));
    ASSERT_NE(pressable, nullptr) << button << " is not a button";
    pressable->click();
}

GridRows gridRows()
{
    GridRows rows;
    const int count = kiv::gui::gridItemCount(apptest::kStock, apptest::kGrid);
    // The kit counts grid rows and columns from 1, the result from 0: the cell at row 2, column 1
    // becomes rows[1][0].
    for (int row = 1; row <= count; ++row) {
        std::vector<std::string> texts;
        for (int column = 1; column <= 5; ++column)
            texts.push_back(kiv::gui::gridCell(apptest::kStock, apptest::kGrid, row, column));
        rows.push_back(std::move(texts));
    }
    return rows;
}

int gridSelection() { return kiv::gui::gridValue(apptest::kStock, apptest::kGrid); }

namespace {

// findChildren gives no visual order, so the widgets are sorted by place. isHidden leaves out only
// widgets hidden explicitly, so a dialog not yet shown can be read too.
template <typename Widget>
std::vector<Widget*> byPosition(QWidget* dialog)
{
    std::vector<Widget*> widgets;
    for (Widget* widget : dialog->findChildren<Widget*>())
        if (!widget->isHidden())
            widgets.push_back(widget);
    std::sort(widgets.begin(), widgets.end(), [dialog](Widget* a, Widget* b) {
        // Positions are mapped to the dialog because widgets may sit in different nested parents.
        // The upper one comes first, and x decides only at equal y: (200, 10) precedes (10, 40),
        // which precedes (120, 40).
        const QPoint pa = a->mapTo(dialog, QPoint(0, 0));
        const QPoint pb = b->mapTo(dialog, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return widgets;
}

} // namespace

SeenDialog describeDialog(QWidget* dialog)
{
    SeenDialog seen;
    seen.title = dialog->windowTitle();
    for (QLabel* label : byPosition<QLabel>(dialog))
        seen.labels << label->text();
    // Values, maxLengths and masked are filled together, so one index means the same entry in the
    // three of them.
    for (QLineEdit* entry : byPosition<QLineEdit>(dialog)) {
        seen.values << entry->text();
        seen.maxLengths.push_back(entry->maxLength());
        seen.masked.push_back(entry->echoMode() != QLineEdit::Normal);
    }
    // Drops the mnemonic mark, so "&Aceptar" is recorded as "Aceptar".
    for (QAbstractButton* button : byPosition<QAbstractButton>(dialog))
        seen.buttons << button->text().remove(QLatin1Char('&'));
    return seen;
}

void fillAndAccept(QWidget* dialog, const QStringList& texts)
{
    const std::vector<QLineEdit*> entries = byPosition<QLineEdit>(dialog);
    // Texts are paired with entries by position, so the counts must agree before anything is
    // typed.
    if (entries.size() != static_cast<std::size_t>(texts.size())) {
        // Another window than the dialog (an error box): said and closed,
        // so that the action ends and the test fails rather than hangs.
        const auto* box = qobject_cast<QMessageBox*>(dialog);
        ADD_FAILURE() << "expected a dialog of " << texts.size() << " entries, got "
                      << dialog->windowTitle().toStdString() << (box ? ": " + box->text().toStdString() : "");
        dialog->close();
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QLineEdit* entry = entries[i];
        entry->setFocus();
        // Selecting and deleting first means that an empty text leaves the entry empty. Key events
        // are used so that the entry's own input limits apply as they do for a user.
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Backspace);
        kivtest::typeText(entry, texts[static_cast<qsizetype>(i)]);
    }
    kivtest::pressButton(dialog, QStringLiteral("Aceptar"));
}

void expectDone(const kivtest::SeenBox& box)
{
    EXPECT_EQ(box.text, "Done!");
    EXPECT_EQ(box.title, "");
    EXPECT_EQ(box.icon, "information");
}

void expectSqlError(const kivtest::SeenBox& box)
{
    EXPECT_EQ(box.title, "ERROR SQL");
    EXPECT_EQ(box.icon, "warning");
    EXPECT_FALSE(box.text.isEmpty());
}

void thenSqlError(kivtest::ModalAnswerer& answerer, SqlErrorShown& shown)
{
    // The step runs later, inside the modal loop, and keeps a reference: `shown` must outlive the
    // click that triggers it. With a widget of another kind the number is recorded but the box
    // stays empty.
    answerer.then([&shown](QWidget* widget) {
        shown.number = kiv::sqltab::lastErrorNumber();
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            ADD_FAILURE() << "expected the error box, got " << widget->windowTitle().toStdString();
            widget->close();
            return;
        }
        shown.box = kivtest::describe(box);
        kivtest::pressButton(box, QStringLiteral("Aceptar"));
    });
}

void expectNothingOpen()
{
    for (int connection = 1; connection <= 4; ++connection)
        EXPECT_FALSE(kiv::sqltab::isConnected(connection)) << "connection " << connection << " left open";
    EXPECT_EQ(kiv::sqltab::currentArea(), nullptr) << "a work area left open";
    EXPECT_EQ(kiv::sqltab::areaOfAlias("kivtest"), 0);
}

bool hasFocus(std::string_view window, std::string_view name)
{
    QWidget* widget = control(window, name);
    // Asks the window for its focus widget rather than the application, so the answer holds even
    // when the window is not the active one.
    return widget && widget->window()->focusWidget() == widget;
}

std::vector<kivtest::Row> tableRows(kivtest::AdminConnection& db)
{
    return db.query("SELECT code, description, location, stock, price FROM kivtest ORDER BY id");
}

void StockTest::SetUp()
{
    // Comes before the test's own connection, so that the socket route is in place at the client
    // library's first use.
    startUpOnce();
    scratch_ = std::make_unique<ScratchDirectory>();
    db_ = std::make_unique<kivtest::AdminConnection>();
    kivtest::recreateStockTable(*db_);
}

void StockTest::TearDown()
{
    bringServerBack(); // after a test that failed while the server was away
    if (kiv::gui::isWindowDefined(apptest::kStock))
        kiv::gui::close(apptest::kStock);
    // The connection is closed before the scratch directory goes, which also restores the previous
    // current directory.
    db_.reset();
    scratch_.reset();
}

void StockTest::insert(const std::vector<std::string>& tuples)
{
    // One statement for each tuple, so a refused row is named in the failure and the rows after it
    // are not tried.
    for (const std::string& tuple : tuples)
        ASSERT_EQ(db_->exec("INSERT INTO kivtest (code, description, location, stock, price) VALUES " + tuple), 0u)
            << tuple;
}

void StockTest::recreateTable(const std::string& columns, const std::vector<std::string>& tuples, const char* change)
{
    ASSERT_EQ(db_->exec("DROP TABLE kivtest"), 0u);
    ASSERT_EQ(db_->exec("CREATE TABLE kivtest (id INT AUTO_INCREMENT PRIMARY KEY, " + columns + ")"), 0u) << columns;
    // A fatal failure inside insert returns only from insert; without this wrapper the change
    // would still run on an incomplete table.
    ASSERT_NO_FATAL_FAILURE(insert(tuples));
    if (change) {
        ASSERT_EQ(db_->exec(change), 0u) << change;
    }
}

void StockTest::openStockWindow()
{
    kiv::app::defineStockWindow();
    kiv::app::TEST_UPDATE_ACTION();
}

} // namespace apptest
