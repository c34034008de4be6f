#pragma once

// The program's connection settings and the files that keep them: one file
// per setting in the working directory, read at start-up and written by the
// settings dialog.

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

// What the settings dialog's entries take, in characters.
inline constexpr int kServerSettingLength = 255;
inline constexpr int kUserNameLength = 128;
inline constexpr int kDatabaseNameLength = 64;
inline constexpr int kPasswordLength = 1024;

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
// True while no server has been set yet: start-up found none of the four
// settings files, the settings dialog has not been accepted since, and the
// four settings are empty.
bool settingsAreUnset();
void markSettingsSet();

// Replaces the file by one that holds exactly the value's bytes
// (descend-transformed for the password), mode 0600 for the password and
// 0666 less the umask for the others. A name that is a symbolic link (or a
// chain of them) is written through: the file it leads to is replaced, beside
// itself, and the link stays; any other thing under the name is replaced.
// False, with the reason in `reason`, when it could not be written (a link
// that loops or leads to a directory, a FIFO or a device is not written); the
// old file is then left as it was.
bool writeSettingFile(const std::string& fileName, const std::string& value, bool isPassword, std::string& reason);

} // namespace kiv::app
