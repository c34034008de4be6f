#pragma once

// The stock test application: start-up, the main window and its actions, the
// stock window and its record actions. Every procedure runs on the GUI thread
// inside a button callback (or at start-up) and returns nothing.

#include <string>

namespace kiv::app {

// The four process-wide connection settings, loaded at start-up from their
// settings files and replaced only by the settings dialog. Every action passes
// them to SQL::Connect in the order server, user, password, database.
struct ConnectionSettings {
    std::string server;    // "sql.server.dat"
    std::string user;      // "sql.user.dat"
    std::string database;  // "sql.database.dat"
    std::string password;  // "sql.password.dat", stored descend-transformed
};
ConnectionSettings& connectionSettings();

// Settings files: the whole content is the value. Reading drops one final
// 0x1A byte, trims the stored form, and for the password file then applies
// the descend transform. A missing, unreadable or empty file gives "".
std::string readSettingFile(const std::string& fileName, bool isPassword);
void loadConnectionSettings();
// Creates or truncates the file and writes exactly the value's bytes
// (descend-transformed for the password, whose file is made owner-only).
// Failures are not reported.
void writeSettingFile(const std::string& fileName, const std::string& value, bool isPassword);

// Start-up steps 1 to 4: process language, settings, main window defined and
// centred (not yet shown).
void startUp();
// The entry procedure: startUp(), then activates the main window; returns the
// process's exit code.
int MAIN(int argc, char** argv);

void MAIN_SETCON_ACTION();
void MAIN_CREATE_TABLE_ACTION();
void MAIN_TEST_ACTION();

void TEST_UPDATE_ACTION();
void TEST_ADD_ACTION();
void TEST_DELETE_ACTION();
void TEST_MODIFY_ACTION();
void TEST_PRICEPLUS_ACTION();

} // namespace kiv::app
