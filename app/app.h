#pragma once

// The stock test application: start-up, the main window and its actions, the
// stock window and its record actions. Every procedure runs on the GUI thread
// inside a button callback (or at start-up) and returns nothing. Each action
// connects with the process-wide connection settings (settings_files.h).

#include "settings_files.h"

namespace kiv::app {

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
// centred but neither filled nor shown: MAIN_TEST_ACTION's first two steps
// (stock_window.cpp).
void defineStockWindow();
// The stock window's "Update" button: the list refresh, then select the last
// row (none when the list is empty), focus the grid.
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
