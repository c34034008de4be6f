#pragma once

// What the application's tests share: scratch directories, start-up once per
// process with the test server's credentials, the stock window on a fresh
// table, and access to the real widgets and dialogs.

#include "stock_window.h"
#include "support/modal.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace apptest {

// The stock window and its grid, by the program's own names.
inline constexpr const char* kStock = kiv::app::stock::kWindow.data();
inline constexpr const char* kGrid = kiv::app::stock::kGrid.data();

// A fresh directory below the current one, current while the object lives,
// so that settings files and trace.log of one test never meet another's.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

// Makes the current directory (a scratch directory) one where no file can be
// created: read-only, or, where the process may write anyway (root), removed
// under it. Tells which; fails the test when files can still be created.
enum class Unwritable { ReadOnly, Removed };
Unwritable makeCurrentDirectoryUnwritable();

void writeFile(const std::string& name, std::string_view bytes);
// The whole content, or nothing when the file does not exist.
std::optional<std::string> readFile(const std::string& name);

// Things that stand where a settings file should, each made under a name by
// its `make`: none of them holds a setting, none may hold start-up up (a
// FIFO without a writer, a device that never ends) or take all memory (a
// sparse file of gigabytes).
struct OddFile {
    const char* name;
    std::function<void(const char*)> make;
};
const std::vector<OddFile>& oddFiles();

// Runs the program's start-up once in this process (main window defined,
// Spanish), then points the connection settings at the test server.
void startUpOnce();
void useTestServer();

// The client library reads MYSQL_UNIX_PORT once, at its first use in the
// process, so a test cannot send a later connect elsewhere by changing it.
// Instead the program's connections in this process reach the test server
// through a symbolic link of our own to its socket, set up before the first
// connect (startUpOnce does it): removing the link takes the server away for
// this process only, while the other test executables keep it; putting it
// back brings it back. Both return false when the route is not in place.
void routeServerSocket();
bool takeServerDown();
bool bringServerBack();

QWidget* control(std::string_view window, std::string_view name);
// Clicks the real button, as the user would; returns when its action ended.
void click(std::string_view window, std::string_view button);

// The texts of every row of the stock window's grid.
using GridRows = std::vector<std::vector<std::string>>;
GridRows gridRows();
int gridSelection();

// What a test saw of an input dialog.
struct SeenDialog {
    QString title;
    QStringList labels;  // top to bottom
    QStringList values;  // the entries' texts, top to bottom
    QStringList buttons; // left to right
    std::vector<int> maxLengths;
    std::vector<bool> masked;
};
SeenDialog describeDialog(QWidget* dialog);
// Types each text into its entry (replacing what it held) and presses "Aceptar".
void fillAndAccept(QWidget* dialog, const QStringList& texts);

// The information box that ends a successful action: "Done!", empty title.
void expectDone(const kivtest::SeenBox& box);
// The SQL class's error box: titled "ERROR SQL", warning icon.
void expectSqlError(const kivtest::SeenBox& box);
// The SQL class's error box as it was shown, and the driver's error number
// read at that moment: the action ends its object after the box, and that
// clears the driver's record.
struct SqlErrorShown {
    std::optional<kivtest::SeenBox> box;
    unsigned number = 0;
};
// Queues the answer "Aceptar" to the next modal widget, which must be a
// message box, recording it in `shown`.
void thenSqlError(kivtest::ModalAnswerer& answerer, SqlErrorShown& shown);
// No connection of the driver and no work area is left open: every object
// an action made has been ended.
void expectNothingOpen();
// The focus widget of the control's window is that control.
bool hasFocus(std::string_view window, std::string_view name);

// The rows of kivtest by id: code, description, location, stock, price.
std::vector<kivtest::Row> tableRows(kivtest::AdminConnection& db);

// A fresh kivtest table, the connection settings of the test server, a scratch
// directory, and the stock window defined (not activated) for the record
// actions. The window is closed again at the end.
class StockTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds rows with the test's own connection; each text is an SQL row tuple.
    void insert(const std::vector<std::string>& tuples);
    // Replaces kivtest by a table of these columns after its id, as another
    // program may have changed it, adds the rows, then runs `change` (an
    // ALTER TABLE after the rows are in) unless it is nullptr.
    void recreateTable(const std::string& columns, const std::vector<std::string>& tuples,
                       const char* change = nullptr);
    // Defines the stock window as the program does and fills it.
    void openStockWindow();

    std::unique_ptr<ScratchDirectory> scratch_;
    std::unique_ptr<kivtest::AdminConnection> db_;
};

} // namespace apptest
