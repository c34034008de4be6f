#include "settings_files.h"

#include "core/text.h"
#include "core/text_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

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

// Links followed on the way to a settings file before the chain counts as a
// loop: as many as the kernel itself follows.
constexpr int kMaxLinks = 40;

bool readLink(const std::string& path, std::string& content)
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (got < 0)
        return false;
    // No file system makes an empty link; one would lead nowhere.
    if (got == 0) {
        errno = ENOENT;
        return false;
    }
    if (static_cast<std::size_t>(got) == buffer.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    buffer.resize(static_cast<std::size_t>(got));
    content = std::move(buffer);
    return true;
}

// Why the end of a link is no place for a setting.
std::string notAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return text(TextId::LinkToDirectory);
    if (S_ISFIFO(mode))
        return text(TextId::LinkToFifo);
    if (S_ISSOCK(mode))
        return text(TextId::LinkToSocket);
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return text(TextId::LinkToDevice);
    return text(TextId::LinkToNoFile);
}

// The directory part of `path` as the kernel resolves it: "." for a bare
// name.
std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the kernel, with protected_symlinks on, follows the link `path`
// (its lstat in `link`): in a sticky directory that anyone may write to,
// another user can plant a link to a file of ours, so such a link is
// followed only when it is our own or the directory owner's. The chain is
// walked here rather than by the kernel, so the kernel's rule never applies
// by itself; it is applied as the kernel would, whatever the machine's
// setting. A directory that cannot be looked at is taken as shared.
bool followedByTheKernel(const std::string& path, const struct stat& link)
{
    struct stat directory {};
    if (::stat(directoryOf(path).c_str(), &directory) != 0)
        return link.st_uid == ::geteuid();
    const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

// Where the new content of a settings file goes: users keep a settings file
// elsewhere (the password among their secrets) behind a symbolic link in the
// working directory, and replacing the link left the file they keep with the
// old value. The chain is walked by hand, each relative link taken from the
// directory it sits in, so that the new file can be made beside its end.
// A chain that ends nowhere ends at the file to create. An end that is no
// file (a directory, a FIFO, a device) belongs to someone else and is left
// alone, and so is a link the kernel's protected_symlinks would not follow:
// false, with the reason.
bool settingTarget(const std::string& fileName, std::string& target, std::string& reason)
{
    target = fileName;
    for (int links = 0;; ++links) {
        struct stat info {};
        // Whatever keeps lstat from the name keeps the write from it too, and
        // that reports it; a name that is not there yet is simply created.
        if (::lstat(target.c_str(), &info) != 0)
            return true;
        if (!S_ISLNK(info.st_mode)) {
            // What stands under the program's own name is the program's to
            // replace (a directory refuses the rename); at the end of a
            // link only a file is.
            if (links == 0 || S_ISREG(info.st_mode))
                return true;
            reason = notAFile(info.st_mode);
            return false;
        }
        if (links == kMaxLinks) {
            reason = std::strerror(ELOOP);
            return false;
        }
        if (!followedByTheKernel(target, info)) {
            reason = "The link " + target
                     + " belongs to another user, in a directory where anyone may make files (sticky and "
                       "writable by all): it is not followed";
            return false;
        }
        std::string next;
        if (!readLink(target, next)) {
            reason = std::strerror(errno);
            return false;
        }
        // Joined as text, not normalised: "dir/../x" must go through the
        // directory that dir really is, as the kernel takes the link.
        if (next.front() != '/') {
            const std::size_t slash = target.rfind('/');
            if (slash != std::string::npos)
                next.insert(0, target, 0, slash + 1);
        }
        target = std::move(next);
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

namespace {

bool& unset()
{
    static bool value = false;
    return value;
}

} // namespace

void loadConnectionSettings()
{
    ConnectionSettings& settings = connectionSettings();
    settings.server = readSettingFile(kServerFile, false);
    settings.user = readSettingFile(kUserFile, false);
    settings.database = readSettingFile(kDatabaseFile, false);
    settings.password = readSettingFile(kPasswordFile, true);
    unset() = true;
    for (const char* name : {kServerFile, kUserFile, kDatabaseFile, kPasswordFile}) {
        struct stat info {};
        if (::lstat(name, &info) == 0)
            unset() = false;
    }
}

bool settingsAreUnset()
{
    const ConnectionSettings& settings = connectionSettings();
    return unset() && settings.server.empty() && settings.user.empty() && settings.database.empty()
           && settings.password.empty();
}

void markSettingsSet() { unset() = false; }

bool writeSettingFile(const std::string& fileName, const std::string& value, bool isPassword, std::string& reason)
{
    // The new content goes into a file of its own beside the old one and
    // takes the name only once it is whole on disk: truncating the old file
    // first lost the stored password whenever a later step failed. Renaming
    // replaces the name itself, so a FIFO or another user's file standing
    // there is neither waited on nor reused with its owner and mode. A link
    // stays: the file at the end of its chain is the one replaced, and the
    // new file is made beside that one, since a rename cannot cross from one
    // file system to another.
    std::string target;
    if (!settingTarget(fileName, target, reason))
        return false;
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; fd < 0 && attempt < kTemporaryAttempts; ++attempt) {
        temporary = target + "." + randomSuffix();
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
        || ::rename(temporary.c_str(), target.c_str()) != 0) {
        reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace kiv::app
