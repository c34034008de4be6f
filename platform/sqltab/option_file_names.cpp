/*
 * Works out which option files to read and under what paths. The reader takes firstOptionFiles in
 * order and passes each name through clientPath before opening it. Lines that start with '!' go to
 * includeOf; an includedir target is listed by includedFiles, and its paths go through clientPath
 * in turn. clientGroups names groups whose options can apply.
 */
#include "sqltab/option_file_names.h"

#include "sqltab/option_files.h"
#include "sqltab/option_values.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>

namespace kiv::sqltab {

std::vector<FirstFile> firstOptionFiles()
{
    if (const char* only = std::getenv("KIVSQL_OPTION_FILE")) {
        // A name here replaces the whole list and must be readable; set but empty, it means no
        // option files at all.
        if (*only)
            return {{only, Need::Required}};
        return {};
    }
    std::vector<FirstFile> files{{"/etc/my.cnf"}, {"/etc/mysql/my.cnf"}};
    // MARIADB_HOME set but empty hides MYSQL_HOME, as for the client.
    const char* home = std::getenv("MARIADB_HOME");
    if (!home)
        home = std::getenv("MYSQL_HOME");
    if (home && *home) {
        std::string directory = home;
        if (directory.back() != '/')
            directory += '/';
        // The client's rule for files under a home directory: hidden.
        files.push_back({directory + (directory.front() == '~' ? ".my.cnf" : "my.cnf")});
    }
    files.push_back({"~/.my.cnf"});
    return files;
}

std::string clientPath(std::string_view name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(name);
    std::string directory(name.substr(0, slash + 1));
    const std::string_view file = name.substr(slash + 1);
    if (directory.front() == '~') {
        // The directory part ends in '/', so the search always finds one: "~app/" gives the user
        // "app", "~/" an empty user and so HOME.
        const std::size_t end = directory.find('/');
        const std::string user = directory.substr(1, end - 1);
        std::optional<std::string> home;
        if (user.empty()) {
            if (const char* variable = std::getenv("HOME"))
                home = variable;
        } else {
            passwd entry{};
            passwd* result = nullptr;
            // The strings of entry point into this buffer, so pw_dir is copied to home while it
            // lives.
            std::string buffer(16384, '\0');
            if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result) == 0 && result
                && result->pw_dir)
                home = result->pw_dir;
        }
        // With no home found the '~' stays, and the path counts as relative.
        if (home)
            directory = *home + directory.substr(end);
    }
    const bool absolute = directory.front() == '/';
    std::vector<std::string_view> parts;
    std::string_view rest = directory;
    while (!rest.empty()) {
        const std::size_t end = rest.find('/');
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (part.empty() || part == ".")
            continue;
        // Works on the text alone, without following symbolic links: "/a/../b/" becomes "/b/". A
        // ".." with nothing before it is dropped from an absolute path but kept in a relative one.
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (part != ".." || !absolute)
            parts.push_back(part);
    }
    std::string path = absolute ? "/" : "";
    for (std::string_view part : parts) {
        path += part;
        path += '/';
    }
    return path + std::string(file);
}

std::optional<Include> includeOf(std::string_view line)
{
    const std::string_view directive = withoutLeadingSpace(line.substr(1));
    for (const std::string_view keyword : {std::string_view("includedir"), std::string_view("include")}) {
        // The blank after the keyword tells the two apart: "includedir /x" fails as "include" at
        // its 'd'.
        if (!directive.starts_with(keyword) || directive.size() == keyword.size()
            || !isSpace(directive[keyword.size()]))
            continue;
        return Include{keyword,
                       std::string(withoutTrailingSpace(withoutLeadingSpace(directive.substr(keyword.size()))))};
    }
    return std::nullopt;
}

IncludedFiles includedFiles(const std::string& directory)
{
    IncludedFiles listed;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
        listed.error = errno;
        return listed;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() >= 4 && name.substr(name.size() - 4) == ".cnf")
            names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order. Sorting by bytes makes it repeatable, with "10.cnf" before
    // "9.cnf".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        listed.paths.push_back(directory + "/" + name);
    return listed;
}

std::vector<std::string> clientGroups()
{
    std::vector<std::string> groups{"client", "client-server", "client-mariadb"};
    if (program_invocation_short_name && *program_invocation_short_name)
        groups.emplace_back(program_invocation_short_name);
    return groups;
}

} // namespace kiv::sqltab
