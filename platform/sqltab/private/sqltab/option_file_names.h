#pragma once

// Which option files are read, and in which order: the files read first
// (or the one KIVSQL_OPTION_FILE names), the files that an !include or
// !includedir line names, and the path the client opens for a name ("~",
// "." and ".." resolved); and which groups of them are read. How a line is
// taken is option_values.h; the reader itself is option_files.cpp.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::sqltab {

// The client follows includes ten levels deep and skips the !lines beyond,
// with a warning: a file that includes itself is read eleven times.
inline constexpr int kMaxIncludeDepth = 10;

// Names this long are skipped by the client as if the file did not exist.
inline constexpr std::size_t kMaxNameBytes = 509;

// Whether a file that is not there stops the reading: only the one file
// named to be read instead of all others does; any other is skipped, as by
// the client.
enum class Need { Optional, Required };

struct FirstFile {
    std::string name; // as written: "~/.my.cnf"
    Need need = Need::Optional;
};

// The files read before any include, in order: /etc/my.cnf,
// /etc/mysql/my.cnf, $MARIADB_HOME/my.cnf (else $MYSQL_HOME/my.cnf),
// ~/.my.cnf; or the one KIVSQL_OPTION_FILE names, and none when it is set
// but empty.
std::vector<FirstFile> firstOptionFiles();

// The path the client opens for `name`: "~/" and "~user/" at the start
// become the home directory ($HOME as it is, empty or not; unset, "~" stays
// as written), and "." and ".." are resolved in the directory part as text,
// through names that need not exist, as the client resolves them before it
// opens the file.
std::string clientPath(std::string_view name);

// An !include or !includedir line.
struct Include {
    std::string_view keyword; // "include" or "includedir"
    std::string target;       // the name, blanks around it dropped; "" when the line names none
};

// What a line that starts with "!" includes; nothing for any other "!"
// line, which the client ignores. The keyword must be followed by a blank:
// the line's own newline counts as one, the end of the file does not.
std::optional<Include> includeOf(std::string_view line);

// The files an !includedir line reads: the directory's *.cnf entries, by
// name in byte order, as the client takes them; `error` (errno) when the
// directory cannot be listed, which stops the client.
struct IncludedFiles {
    int error = 0;
    std::vector<std::string> paths;
};
IncludedFiles includedFiles(const std::string& directory);

} // namespace kiv::sqltab
