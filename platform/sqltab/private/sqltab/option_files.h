#pragma once

// The user's MySQL option files, read the way the MariaDB command-line client
// (10.11) reads them: /etc/my.cnf, /etc/mysql/my.cnf, $MARIADB_HOME/my.cnf
// (else $MYSQL_HOME/my.cnf), ~/.my.cnf, in this order, with their !include
// and !includedir lines; the groups [client], [client-server],
// [client-mariadb] and the program's own group, in the order they appear. A
// later value wins. KIVSQL_OPTION_FILE names the one file to read instead
// (set but empty: none), as --defaults-file and --no-defaults do for the
// command-line client.
//
// Not the client library's own reading (MYSQL_READ_DEFAULT_GROUP): it knows names only spelled in full, reads
// "port=abc" as 0 without a word, takes host and user from the files, and keeps to itself whether they ask for TLS.
//
// Only what the four connection settings do not say is taken from them:
// where (port, socket), how securely (the ssl-* options, tls-version) and
// how long to wait for a connection (connect-timeout). Host, user, password
// and database always come from the settings, and the character set stays
// utf8mb4; the client's other options are accepted and ignored.
//
// The files are held to the client's own rules, so that no file that the
// client would refuse, or read differently, can leave TLS off or the server
// unchecked here: option names resolve as the client resolves them (unique
// prefixes, loose-/skip-/disable-/enable-/maximum-, "_" for "-"), and what
// makes the client stop (a group line without "]", an option before the
// first group, an unknown or ambiguous name, a value it cannot use) is
// refused here too, with the file and line. World-writable files are ignored
// as the client ignores them.
//
// Which files are read is option_file_names.h, how a line is taken
// option_values.h; option_files.cpp is the reader.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::sqltab {

// One option line of a group read, as the command-line client is handed it
// and as my_print_defaults prints it ("--name=value").
struct OptionLine {
    std::string name;                 // as written: "ssl_verify", "loose-port"
    std::optional<std::string> value; // unquoted, escapes resolved; none without "="
};

struct ClientOptions {
    std::optional<unsigned> port; // 0 in a file leaves the client's default
    std::optional<std::string> socket;
    // Whether the client would use TLS, later lines winning: "ssl"/"skip-ssl",
    // and any ssl-* file or cipher option turns it on; nullopt: not said.
    std::optional<bool> ssl;
    // The TLS options as the client would use them: cleared when TLS ends up
    // switched off, as the client then passes none of them on.
    std::string sslCa, sslCapath, sslCert, sslKey, sslCipher, sslCrl, sslCrlpath, tlsVersion;
    bool verifyServerCert = false;          // the client then uses TLS even after skip-ssl
    std::optional<unsigned> connectTimeout; // seconds, at most the client's 43200; 0 counts as not given
    // The first line or file the client would stop at, or that cannot be used
    // safely, as "FILE, line N: reason" (or "FILE: reason"); the connection is
    // then refused rather than made some other way.
    std::string error;
    // Every option line of the groups read, in the order read, includes in
    // place; reading ends at the error.
    std::vector<OptionLine> lines;
    // Every option file read and every directory listed for !includedir,
    // as opened, in the order read.
    std::vector<std::string> filesRead;
    // The TLS file options (by their full name) whose last value read is
    // empty, each with the line that emptied it ("FILE, line N").
    std::map<std::string, std::string> emptyTlsFiles;

    // TLS is required: the client would verify the server (and refuse one
    // without TLS), or the files turn TLS on explicitly; without TLS the
    // connection is refused.
    bool asksForTls() const;
};

// Reads one option file's text into `options`. `path` names the file in
// messages; `depth` is its include depth (the client follows ten levels).
void readOptionText(std::string_view text, const std::string& path, const std::vector<std::string>& groups,
                    ClientOptions& options, int depth = 0);

// Reads the files named above (or KIVSQL_OPTION_FILE) for the given groups.
ClientOptions readOptionFiles(const std::vector<std::string>& groups);

// The groups this process reads: the client groups and the program's name.
std::vector<std::string> clientGroups();

// The long option names of the command-line client, against which the names
// in the files are resolved.
std::vector<std::string_view> clientOptionNames();

} // namespace kiv::sqltab
