#include "sqltab/option_files.h"

#include "core/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace kiv::sqltab {

namespace {

constexpr int kMaxIncludeDepth = 10;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// An unquoted value ends at a '#' that follows a blank; a quoted one is
// unquoted, with the usual backslash escapes.
std::string valueOf(std::string_view raw)
{
    raw = strippedView(raw);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'')) {
        const char quote = raw.front();
        std::string value;
        for (std::size_t i = 1; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == quote)
                return value;
            if (c == '\\' && i + 1 < raw.size()) {
                const char next = raw[++i];
                switch (next) {
                case 'n': value += '\n'; break;
                case 't': value += '\t'; break;
                case 'r': value += '\r'; break;
                case 'b': value += '\b'; break;
                case 's': value += ' '; break;
                default: value += next; break;
                }
                continue;
            }
            value += c;
        }
        // No closing quote: taken as written.
        return std::string(raw);
    }
    for (std::size_t i = 1; i < raw.size(); ++i)
        if (raw[i] == '#' && isBlank(raw[i - 1]))
            return std::string(strippedView(raw.substr(0, i)));
    return std::string(raw);
}

// How the command-line client reads a switch: absent or anything but
// 0/off/false/no turns it on.
bool switchValue(const std::optional<std::string>& value)
{
    if (!value)
        return true;
    for (const char* off : {"0", "off", "false", "no"})
        if (sameName(*value, off))
            return false;
    return true;
}

std::string where(const std::string& path, int line) { return path + ", line " + std::to_string(line); }

bool parseWhole(const std::string& text, unsigned limit, unsigned& number)
{
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > limit)
        return false;
    number = static_cast<unsigned>(value);
    return true;
}

void setError(ClientOptions& options, std::string text)
{
    if (options.error.empty())
        options.error = std::move(text);
}

// One "name[=value]" line of a group that applies; `at` names the line.
void applyOption(std::string name, const std::optional<std::string>& value, const std::string& at,
                 ClientOptions& options)
{
    std::replace(name.begin(), name.end(), '_', '-');
    if (startsWith(name, "loose-"))
        name.erase(0, 6);
    std::optional<std::string> setting = value;
    if (startsWith(name, "skip-") || startsWith(name, "disable-")) {
        name.erase(0, name.find('-') + 1);
        setting = std::string("0");
    } else if (startsWith(name, "enable-")) {
        name.erase(0, 7);
    }

    // The options that name a file or a list, taken as written.
    static constexpr std::pair<std::string_view, std::string ClientOptions::*> kTexts[] = {
        {"ssl-ca", &ClientOptions::sslCa},           {"ssl-capath", &ClientOptions::sslCapath},
        {"ssl-cert", &ClientOptions::sslCert},       {"ssl-key", &ClientOptions::sslKey},
        {"ssl-cipher", &ClientOptions::sslCipher},   {"ssl-crl", &ClientOptions::sslCrl},
        {"ssl-crlpath", &ClientOptions::sslCrlpath}, {"tls-version", &ClientOptions::tlsVersion},
    };
    for (const auto& [textName, field] : kTexts) {
        if (name == textName) {
            if (setting)
                options.*field = *setting;
            return;
        }
    }
    if (name == "port") {
        unsigned port = 0;
        if (!setting || !parseWhole(*setting, 65535, port) || port == 0)
            return setError(options, at + ": port must be a number from 1 to 65535");
        options.port = port;
    } else if (name == "socket") {
        if (setting)
            options.socket = *setting;
    } else if (name == "connect-timeout") {
        unsigned seconds = 0;
        if (!setting || !parseWhole(*setting, 31536000, seconds))
            return setError(options, at + ": connect-timeout must be a whole number of seconds");
        options.connectTimeout = seconds;
    } else if (name == "ssl") {
        options.ssl = switchValue(setting);
    } else if (name == "ssl-verify-server-cert") {
        options.verifyServerCert = switchValue(setting);
    }
}

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

void readOptionFile(const std::string& path, const std::vector<std::string>& groups, ClientOptions& options, int depth)
{
    std::string text;
    if (readFile(path, text))
        readOptionText(text, path, groups, options, depth);
}

// The *.cnf files of a directory, by name, as the command-line client takes them.
std::vector<std::string> optionFilesIn(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".cnf")
                names.emplace_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names)
        name = directory + "/" + name;
    return names;
}

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

} // namespace

bool ClientOptions::asksForTls() const
{
    return ssl.value_or(false) || verifyServerCert || !sslCa.empty() || !sslCapath.empty() || !sslCert.empty()
           || !sslKey.empty() || !sslCipher.empty();
}

void readOptionText(std::string_view text, const std::string& path, const std::vector<std::string>& groups,
                    ClientOptions& options, int depth)
{
    bool inGroup = false;
    int lineNumber = 0;
    std::istringstream lines{std::string(text)};
    std::string rawLine;
    while (std::getline(lines, rawLine)) {
        ++lineNumber;
        const std::string_view line = strippedView(rawLine);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '!') {
            const bool directory = startsWith(line, "!includedir") && line.size() > 11 && isBlank(line[11]);
            const bool file = startsWith(line, "!include") && line.size() > 8 && isBlank(line[8]);
            if (!directory && !file)
                continue;
            if (depth >= kMaxIncludeDepth) {
                setError(options, where(path, lineNumber) + ": includes nest too deeply");
                continue;
            }
            std::string target(strippedView(line.substr(directory ? 11 : 8)));
            if (!target.empty() && target.front() != '/') {
                const std::size_t slash = path.rfind('/');
                target = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + target;
            }
            if (directory) {
                for (const std::string& name : optionFilesIn(target))
                    readOptionFile(name, groups, options, depth + 1);
            } else {
                readOptionFile(target, groups, options, depth + 1);
            }
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view name = strippedView(line.substr(1, close == std::string_view::npos ? 0 : close - 1));
            inGroup = std::any_of(groups.begin(), groups.end(),
                                  [&](const std::string& group) { return sameName(name, group); });
            continue;
        }
        if (!inGroup)
            continue;
        const std::size_t equals = line.find('=');
        const std::string name(strippedView(line.substr(0, equals)));
        std::optional<std::string> value;
        if (equals != std::string_view::npos)
            value = valueOf(line.substr(equals + 1));
        applyOption(name, value, where(path, lineNumber), options);
    }
}

ClientOptions readOptionFiles(const std::vector<std::string>& groups)
{
    ClientOptions options;
    if (const char* only = std::getenv("KIVSQL_OPTION_FILE")) {
        if (*only) {
            std::string text;
            if (!readFile(only, text))
                setError(options, std::string(only) + ": cannot be read");
            else
                readOptionText(text, only, groups, options);
        }
        return options;
    }
    readOptionFile("/etc/my.cnf", groups, options, 0);
    readOptionFile("/etc/mysql/my.cnf", groups, options, 0);
    const char* home = std::getenv("MARIADB_HOME");
    if (!home || !*home)
        home = std::getenv("MYSQL_HOME");
    if (home && *home)
        readOptionFile(std::string(home) + "/my.cnf", groups, options, 0);
    if (const std::string user = homeDirectory(); !user.empty())
        readOptionFile(user + "/.my.cnf", groups, options, 0);
    return options;
}

std::vector<std::string> clientGroups()
{
    std::vector<std::string> groups{"client", "client-server", "client-mariadb"};
    if (program_invocation_short_name && *program_invocation_short_name)
        groups.emplace_back(program_invocation_short_name);
    return groups;
}

} // namespace kiv::sqltab
