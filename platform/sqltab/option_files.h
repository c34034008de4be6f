#pragma once

// The user's MySQL option files, read the way the MariaDB command-line client
// reads them: /etc/my.cnf, /etc/mysql/my.cnf, $MARIADB_HOME/my.cnf (else
// $MYSQL_HOME/my.cnf), ~/.my.cnf, in this order, with their !include and
// !includedir lines; the groups [client], [client-server], [client-mariadb]
// and the program's own group, in the order they appear. A later value wins.
// KIVSQL_OPTION_FILE names the one file to read instead (set but empty: none),
// as --defaults-file and --no-defaults do for the command-line client.
//
// Only what the four connection settings do not say is taken from them:
// where (port, socket), how securely (the ssl-* options, tls-version) and
// how long to wait for a connection (connect-timeout). Host, user, password
// and database always come from the settings, and the character set stays
// utf8mb4; other options are ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::sqltab {

struct ClientOptions {
    std::optional<unsigned> port;
    std::optional<std::string> socket;
    std::optional<bool> ssl; // ssl / skip-ssl
    std::string sslCa, sslCapath, sslCert, sslKey, sslCipher, sslCrl, sslCrlpath, tlsVersion;
    bool verifyServerCert = false;
    std::optional<unsigned> connectTimeout; // seconds; 0 counts as not given
    // A value the driver cannot use ("port=abc"), with the file and line;
    // the connection is then refused rather than made some other way.
    std::string error;

    // TLS is asked for: "ssl", a TLS file or cipher named, or verification.
    bool asksForTls() const;
};

// Reads one option file's text into `options`. `path` names the file in
// messages and anchors relative !include paths; `depth` bounds nesting.
void readOptionText(std::string_view text, const std::string& path, const std::vector<std::string>& groups,
                    ClientOptions& options, int depth = 0);

// Reads the files named above (or KIVSQL_OPTION_FILE) for the given groups.
ClientOptions readOptionFiles(const std::vector<std::string>& groups);

// The groups this process reads: the client groups and the program's name.
std::vector<std::string> clientGroups();

} // namespace kiv::sqltab
