#pragma once

// The stock test application: start-up, the main window and its actions, the
// stock window and its record actions. Every procedure runs on the GUI thread
// inside a button callback (or at start-up) and returns nothing.

#include <string>

namespace kiv::app {

// The four process-wide connection settings, loaded at start-up from their
// settings files and replaced only by the settings dialog. Every action passes
// them to SQL::Connect in the order server, user, password, database.
//
// The program's own names for them are _MYSQL_SERVER_, _MYSQL_USER_,
// _MYSQL_DATABASE_ and _MYSQL_PASSWORD_; identifiers that begin with an
// underscore and a capital letter are reserved in C++, so they are members of
// this struct instead.
struct ConnectionSettings {
    std::string server;   // _MYSQL_SERVER_,   "sql.server.dat"
    std::string user;     // _MYSQL_USER_,     "sql.user.dat"
    std::string database; // _MYSQL_DATABASE_, "sql.database.dat"
    std::string password; // _MYSQL_PASSWORD_, "sql.password.dat", stored descend-transformed
};
ConnectionSettings& connectionSettings();

inline constexpr const char* kServerFile = "sql.server.dat";
inline constexpr const char* kUserFile = "sql.user.dat";
inline constexpr const char* kDatabaseFile = "sql.database.dat";
inline constexpr const char* kPasswordFile = "sql.password.dat";

// Settings files: the whole content is the value. Reading drops one final
// 0x1A byte, trims the stored form, and for the password file then applies
// the descend transform. A missing, unreadable or empty file gives "", and
// so does anything but a regular file (a directory, a FIFO, a device) and a
// file of more than 64 KiB, which cannot hold a setting.
std::string readSettingFile(const std::string& fileName, bool isPassword);
// Reads the four files of the current directory, in the order server, user,
// database, password, into connectionSettings().
void loadConnectionSettings();
// Replaces the file by one that holds exactly the value's bytes
// (descend-transformed for the password), mode 0600 for the password and
// 0666 less the umask for the others. A name that is a symbolic link (or a
// chain of them) is written through: the file it leads to is replaced, beside
// itself, and the link stays; any other thing under the name is replaced.
// False, with the reason in `reason`, when it could not be written (a link
// that loops or leads to a directory, a FIFO or a device is not written); the
// old file is then left as it was.
bool writeSettingFile(const std::string& fileName, const std::string& value, bool isPassword, std::string& reason);

// The main window `Main` with its three buttons, defined and ended (not
// centred, not shown).
void defineMainWindow();
// Start-up steps 1 to 4: process language, settings, main window defined and
// centred (not yet shown). Call once per process, after gui::start().
void startUp();
// The entry procedure: starts the GUI kit, startUp(), then activates the main
// window; returns the process's exit code (0 once the main window closed).
// An exception that escapes goes to the GUI kit's fatal-error path.
int MAIN(int argc, char** argv);

void MAIN_SETCON_ACTION();
void MAIN_CREATE_TABLE_ACTION();
// Opens the stock window `Test` modally and returns when it has been closed.
void MAIN_TEST_ACTION();

// The stock window `Test` with its grid and five buttons, defined, ended and
// centred but neither filled nor shown: MAIN_TEST_ACTION's first two steps.
void defineStockWindow();
// The stock window's "Update" button: refresh, select the last row (none when
// the list is empty), focus the grid.
void TEST_RELOAD_ACTION();

// The list refresh: empties Grid_1 of window Test and fills it from the table.
void TEST_UPDATE_ACTION();
// After a write that failed, or whose outcome is not known, the list is read
// again, so that what the user sees is what the server holds and nobody
// repeats a change that was made after all. It adds no box and no progress
// window of its own (the write's box has said what went wrong); when the
// server does not answer, the list stays as it was. The selected row stays
// selected, where there still is one.
void reloadAfterFailedWrite();
void TEST_ADD_ACTION();
void TEST_DELETE_ACTION();
void TEST_MODIFY_ACTION();
void TEST_PRICEPLUS_ACTION();

// The information box that ends a successful action of the stock window or
// of table creation: "Done!", empty title.
void showDone();

} // namespace kiv::app
