#include "app.h"

#include "core/text.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>
#include <string_view>

namespace kiv::app {

namespace {

constexpr char kEndOfFileMark = '\x1A';

// No setting comes near this: host, user and database names are at most a
// few hundred bytes. A bigger file is not a settings file; reading it whole
// could take all memory (a sparse file of gigabytes costs no disk at all).
constexpr std::size_t kMaxSettingBytes = std::size_t{64} * 1024;

// Tries at names of temporary files that are taken already (left by a
// process that died before it renamed its file) before giving up.
constexpr int kTemporaryAttempts = 100;

// Six letters or digits, as mkstemp puts in its names.
std::string randomSuffix()
{
    static constexpr std::string_view kCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    std::string suffix(6, ' ');
    for (char& c : suffix)
        c = kCharacters[pick(generator)];
    return suffix;
}

// Owns one file descriptor; closes it on every exit.
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// False on a read error and when the file holds more than `limit` bytes.
bool readAll(int fd, std::string& content, std::size_t limit)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > limit)
            return false;
    }
}

} // namespace

ConnectionSettings& connectionSettings()
{
    static ConnectionSettings settings;
    return settings;
}

std::string readSettingFile(const std::string& fileName, bool isPassword)
{
    std::string content;
    // Without O_NONBLOCK a FIFO of that name would hold start-up until some
    // other process wrote to it.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    FileCloser closer{fd};
    // Only a regular file holds a setting: a directory, a FIFO or a device
    // (a link to /dev/zero never ends) counts as unreadable, as do a read
    // error and a file too big to be one: the setting is empty.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<std::uintmax_t>(info.st_size) > kMaxSettingBytes)
        return {};
    if (!readAll(fd, content, kMaxSettingBytes))
        return {};
    // Files written by old DOS-era editors end with a Ctrl-Z mark; only one is
    // dropped, a second one is part of the value.
    if (!content.empty() && content.back() == kEndOfFileMark)
        content.pop_back();
    // The stored bytes are trimmed, before the password's transform is
    // undone: a blank at the end of a password is stored as 0xE0 and survives.
    const std::string stored = trimmed(content);
    return isPassword ? descend(stored) : stored;
}

void loadConnectionSettings()
{
    ConnectionSettings& settings = connectionSettings();
    settings.server = readSettingFile(kServerFile, false);
    settings.user = readSettingFile(kUserFile, false);
    settings.database = readSettingFile(kDatabaseFile, false);
    settings.password = readSettingFile(kPasswordFile, true);
}

bool writeSettingFile(const std::string& fileName, const std::string& value, bool isPassword, std::string& reason)
{
    // The new content goes into a file of its own beside the old one and
    // takes the name only once it is whole on disk: truncating the old file
    // first lost the stored password whenever a later step failed. Renaming
    // replaces the name itself, so a FIFO, a link or another user's file
    // standing there is neither waited on, nor followed, nor reused with its
    // owner and mode.
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; fd < 0 && attempt < kTemporaryAttempts; ++attempt) {
        temporary = fileName + "." + randomSuffix();
        // The kernel takes the umask off the others' mode; the password's
        // file is owner-only from the start.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, isPassword ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    FileCloser closer{fd};
    if (!writeAll(fd, isPassword ? descend(value) : value) || ::fsync(fd) != 0
        || ::rename(temporary.c_str(), fileName.c_str()) != 0) {
        reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void showDone() { gui::showInfo(Value("Done!"), Value(std::string())); }

void defineMainWindow()
{
    const gui::Font font{"Arial", 9, false};
    gui::defineWindow("Main", gui::WindowKind::Main, "KIV SQL Test", 370, 198, 550, 350);
    gui::defineButton("Main", "TEST", "Test Library", 170, 200, 100, 28, font, [] { MAIN_TEST_ACTION(); });
    gui::defineButton("Main", "CREATE_TABLE", "Create Table", 120, 200, 100, 28, font,
                      [] { MAIN_CREATE_TABLE_ACTION(); });
    gui::defineButton("Main", "LOGIN", "Set Connection Params", 70, 170, 160, 28, font, [] { MAIN_SETCON_ACTION(); });
    gui::endDefinition("Main");
}

void startUp()
{
    // Two blanks: the kit has no language of its own and follows the process's.
    gui::setLanguageOverride("  ");
    setProcessLanguage("ES");
    gui::loadTexts();
    loadConnectionSettings();
    defineMainWindow();
    gui::center("Main");
}

int MAIN(int argc, char** argv)
{
    try {
        gui::start(argc, argv);
        startUp();
        gui::activate("Main");
    } catch (const std::exception& error) {
        gui::fatalError(error.what());
    } catch (...) {
        gui::fatalError("Unknown error");
    }
    return 0;
}

} // namespace kiv::app
