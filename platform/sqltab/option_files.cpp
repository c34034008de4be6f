// The reader of the option files: each file opened and read within the
// limits below, cut into lines as the client cuts them, its groups and
// !include lines followed, and each option line of a group read handed to
// the rules of option_values.h. Which files it reads first, and which an
// !include names, is option_file_names.h.

#include "sqltab/option_files.h"

#include "core/text.h"
#include "core/text_table.h"
#include "sqltab/option_file_names.h"
#include "sqltab/option_values.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv::sqltab {

namespace {

// No option file comes near these; a link to /dev/zero, or includes that
// fan out, would otherwise be read without end on every connect.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxTotalBytes = std::size_t{16} << 20;
constexpr int kMaxFilesRead = 1000;
constexpr std::size_t kMaxOptionLines = 10000;

// The client reads a file with a line buffer of this many bytes: the rest of
// a longer line is read as a line of its own (and counted as one).
constexpr std::size_t kLineBytes = 4094;

std::string where(const std::string& path, int line)
{
    return kiv::text(TextId::OptionFileLine, path, std::to_string(line));
}

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

class Reader {
public:
    Reader(const std::vector<std::string>& groups, ClientOptions& options) : groups_(groups), options_(options) {}

    // `name` as written; `from` is the !include line that names it ("" for
    // the files read first). A file that is not there is skipped, as by the
    // client, unless it is required.
    void readFile(const std::string& name, int depth, Need need, const std::string& from)
    {
        if (failed())
            return;
        const std::string path = name.size() < kMaxNameBytes ? clientPath(name) : name;
        const auto fail = [&](const std::string& reason) {
            keepFirstError(options_, from.empty() ? path + ": " + reason : from + ": " + path + ": " + reason);
        };
        if (name.size() >= kMaxNameBytes) {
            if (need == Need::Required)
                fail(kiv::text(TextId::OptionFileNameTooLong));
            return;
        }
        if (++filesRead_ > kMaxFilesRead)
            return fail(kiv::text(TextId::OptionFilesRepeat, std::to_string(kMaxFilesRead)));
        // O_NONBLOCK: a FIFO would otherwise hold the connect until some other
        // process wrote to it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (need == Need::Required)
                fail(kiv::text(TextId::OptionFileUnreadable, std::strerror(errno)));
            return;
        }
        FileCloser closer{fd};
        options_.filesRead.push_back(path);
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            return fail(kiv::text(TextId::OptionFileUnreadable, std::strerror(errno)));
        // The client reads a directory as an empty file. Named as the one
        // file to read, it is refused: whatever the user meant it to say is
        // not there.
        if (S_ISDIR(info.st_mode)) {
            if (need == Need::Required)
                fail(kiv::text(TextId::OptionFileIsDirectory));
            return;
        }
        // The client would wait on it for ever.
        if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
            return fail(kiv::text(TextId::OptionFileIsPipe));
        // Anyone could have written it: the client ignores it, with a warning.
        if (S_ISREG(info.st_mode) && (info.st_mode & S_IWOTH))
            return;
        if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) >= kMaxFileBytes)
            return fail(kiv::text(TextId::OptionFileTooBig));
        // Read in steps, on the heap: includes nest, and files are small.
        std::string text;
        for (std::size_t size = 0;;) {
            if (size == kMaxFileBytes)
                return fail(kiv::text(TextId::OptionFileTooBig));
            text.resize(std::min(size + 65536, kMaxFileBytes));
            const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return fail(kiv::text(TextId::OptionFileWouldWait));
            if (got < 0)
                return fail(kiv::text(TextId::OptionFileUnreadable, std::strerror(errno)));
            if (got == 0) {
                text.resize(size);
                break;
            }
            size += static_cast<std::size_t>(got);
        }
        bytesRead_ += text.size();
        if (bytesRead_ > kMaxTotalBytes)
            return fail(kiv::text(TextId::OptionFilesTooMuch));
        readText(text, path, depth);
    }

    void readText(std::string_view text, const std::string& path, int depth)
    {
        bool foundGroup = false;
        bool inGroup = false;
        int lineNumber = 0;
        for (std::size_t at = 0; at < text.size() && !failed();) {
            const std::size_t newline = text.find('\n', at);
            const std::size_t end =
                std::min(newline == std::string_view::npos ? text.size() : newline + 1, at + kLineBytes);
            std::string_view line = text.substr(at, end - at);
            at = end;
            ++lineNumber;
            // The client handles each line as a C string.
            line = line.substr(0, line.find('\0'));
            readLine(line, path, lineNumber, depth, foundGroup, inGroup);
        }
    }

    bool failed() const { return !options_.error.empty(); }

private:
    void readLine(std::string_view raw, const std::string& path, int lineNumber, int depth, bool& foundGroup,
                  bool& inGroup)
    {
        const std::string_view line = withoutLeadingSpace(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            return;
        if (line.front() == '!') {
            if (depth >= kMaxIncludeDepth)
                return;
            const std::optional<Include> include = includeOf(line);
            if (!include)
                return;
            const std::string at = where(path, lineNumber);
            if (include->target.empty())
                return keepFirstError(options_,
                                      at + ": " + kiv::text(TextId::OptionIncludeNamesNothing, include->keyword));
            if (include->keyword == "includedir")
                readDirectory(include->target, depth + 1, at);
            else
                readFile(include->target, depth + 1, Need::Optional, at);
            return;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                return keepFirstError(options_,
                                      where(path, lineNumber) + ": " + kiv::text(TextId::OptionGroupUnclosed));
            // Blanks after the name do not count; blanks before it do.
            const std::string_view name = withoutTrailingSpace(line.substr(1, close - 1));
            foundGroup = true;
            inGroup = std::any_of(groups_.begin(), groups_.end(),
                                  [&](const std::string& group) { return sameName(name, group); });
            return;
        }
        if (!foundGroup) {
            std::string reason = kiv::text(TextId::OptionBeforeGroup);
            if (lineNumber == 1 && raw.starts_with("\xEF\xBB\xBF"))
                reason += kiv::text(TextId::OptionByteOrderMark);
            return keepFirstError(options_, where(path, lineNumber) + ": " + reason);
        }
        if (!inGroup)
            return;
        const std::string_view text = withoutTrailingSpace(withoutComment(line));
        const std::size_t equals = text.find('=');
        OptionLine option{std::string(withoutTrailingSpace(text.substr(0, equals))), std::nullopt};
        if (equals != std::string_view::npos)
            option.value = valueOf(withoutLeadingSpace(text.substr(equals + 1)));
        if (options_.lines.size() == kMaxOptionLines)
            return keepFirstError(options_,
                                  where(path, lineNumber) + ": "
                                      + kiv::text(TextId::OptionLinesRepeat, std::to_string(kMaxOptionLines)));
        options_.lines.push_back(option);
        if (const std::string refusal = applyOption(option, options_, where(path, lineNumber)); !refusal.empty())
            keepFirstError(options_, where(path, lineNumber) + ": " + refusal);
    }

    // The files of an !includedir line; a directory the client cannot list
    // stops it.
    void readDirectory(const std::string& directory, int depth, const std::string& at)
    {
        const IncludedFiles listed = includedFiles(directory);
        if (listed.error != 0)
            return keepFirstError(
                options_,
                at + ": " + kiv::text(TextId::OptionDirectoryUnreadable, directory, std::strerror(listed.error)));
        options_.filesRead.push_back(directory);
        for (const std::string& file : listed.paths)
            readFile(file, depth, Need::Optional, at);
    }

    const std::vector<std::string>& groups_;
    ClientOptions& options_;
    int filesRead_ = 0;
    std::size_t bytesRead_ = 0;
};

} // namespace

void readOptionText(std::string_view text, const std::string& path, const std::vector<std::string>& groups,
                    ClientOptions& options, int depth)
{
    Reader(groups, options).readText(text, path, depth);
}

ClientOptions readOptionFiles(const std::vector<std::string>& groups)
{
    ClientOptions options;
    Reader reader(groups, options);
    for (const FirstFile& file : firstOptionFiles())
        reader.readFile(file.name, 0, file.need, "");
    settleTls(options);
    return options;
}

} // namespace kiv::sqltab
