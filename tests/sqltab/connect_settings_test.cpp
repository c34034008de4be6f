// How the driver reads the server setting and the user's option files; no
// server is needed for these.
#include "kivsql/process_language.h"
#include "sqltab/node_history.h"
#include "sqltab/option_files.h"
#include "sqltab/server_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sqltab = kiv::sqltab;
namespace fs = std::filesystem;

namespace {

// timeout(1)'s status when it had to stop the command.
constexpr int kTimedOut = 124;

// Result of one shell command. A status of -1 means the pipe could not be opened or the shell did
// not exit normally; otherwise it is the exit status, with kTimedOut reported the same way as a
// status of the command's own.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Wraps text in single quotes, inside which the shell expands nothing. A single quote cannot be
// escaped there, so each one closes the string, adds an escaped quote and opens the string again:
// it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// A shell command, stopped after `seconds`, with its standard input empty.
ToolRun runTool(const std::string& command, int seconds = 30)
{
    // Counts the calls in this process. Together with the process id it gives each run an error
    // file of its own, also when several test processes share the temporary directory.
    static int runs = 0;
    const fs::path errors =
        fs::temp_directory_path() / ("kiv-tool-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) + ".err");
    // Starts with status -1, which is what the caller gets back when popen fails.
    ToolRun run;
    // The command is pasted in unquoted, so it may carry arguments, and callers must pass each
    // path or password through quoted() themselves. The redirections at the end apply to timeout
    // and are inherited by the command it starts. Standard error goes to a file because popen
    // hands back one stream only.
    const std::string line =
        "timeout " + std::to_string(seconds) + " " + command + " </dev/null 2>" + quoted(errors.string());
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    // Reads until end of file before closing the pipe. A command that writes more than the pipe
    // holds would otherwise block, or be ended by writing to a closed pipe. The bytes are appended
    // by count, so NUL bytes in the output are kept.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, got);
    const int status = ::pclose(pipe);
    // timeout exits normally with 124 when it stops the command, so that case arrives here as
    // status 124 and not as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after pclose has waited for the shell, when the command has written all it had to say.
    // Binary mode keeps the text byte for byte.
    std::ifstream in(errors, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(errors);
    return run;
}

// The program's path, when it is installed.
std::optional<std::string> installed(const std::string& program)
{
    // Lets the shell search PATH the way it will when the command is run. The program name is not
    // quoted, so it has to be a plain word.
    FILE* pipe = ::popen(("command -v " + program + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    char buffer[4096];
    std::string path;
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        path.append(buffer, got);
    ::pclose(pipe);
    // Drops the newline that ends the shell's answer; left in place, it would split the command
    // lines this path is later put into.
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    // The shell prints nothing for a program it does not find, so an empty answer stands for "not
    // installed". The exit status is not looked at.
    return path.empty() ? std::nullopt : std::optional<std::string>(path);
}

// One host and port that a setting should yield. Port 0 means that the entry named no port.
struct Entry {
    std::string host;
    unsigned port;
};

// One server setting with its expected outcome: either the entries in order, or a refusal whose
// text contains errorPart. An empty host still counts as an entry, so the blank settings are
// accepted cases and not refused ones.
struct ListCase {
    const char* setting;
    std::vector<Entry> entries; // empty: refused
    const char* errorPart = "";
};

// Renders a parsed list in the same form as the overload for expected entries, so that one string
// comparison covers hosts, ports, order and count. An error takes the place of the entries, which
// makes an unexpected refusal show its reason in the failure message.
std::string describe(const sqltab::ServerList& list)
{
    if (!list.error.empty())
        return "error: " + list.error;
    std::string text;
    for (const sqltab::ServerEntry& entry : list.entries)
        text += "[" + entry.host + "|" + std::to_string(entry.port) + "]";
    return text;
}

// The expected side of the comparison. For example a:1,b should give "[a|1][b|0]"; the bar keeps
// the colons of an IPv6 address apart from the port.
std::string describe(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& entry : entries)
        text += "[" + entry.host + "|" + std::to_string(entry.port) + "]";
    return text;
}

// Runs each setting through parseServerList and checks either the entries or the refusal. Ports
// are tried on both sides of the limits: 1 and 65535 are taken, 0 and 65536 refused.
TEST(ServerSettingTest, EntriesAndTheirPorts)
{
    const ListCase cases[] = {
        // A plain host name is passed on as it always was, without a port.
        {"localhost", {{"localhost", 0}}},
        {"db.shop.example", {{"db.shop.example", 0}}},
        {"", {{"", 0}}},
        {"   ", {{"", 0}}},
        {" db.shop.example\t", {{"db.shop.example", 0}}},
        {"db:3307", {{"db", 3307}}},
        {"localhost:3307", {{"localhost", 3307}}},
        {"127.0.0.1:1", {{"127.0.0.1", 1}}},
        {"127.0.0.1:65535", {{"127.0.0.1", 65535}}},
        {"[::1]:3306", {{"::1", 3306}}},
        {"[fe80::1%eth0]:3306", {{"fe80::1%eth0", 3306}}},
        {"[2001:db8::7]", {{"2001:db8::7", 0}}},
        {"2001:db8::7", {{"2001:db8::7", 0}}}, // bare IPv6: no port can follow
        {"a:1,b,[::1]:3", {{"a", 1}, {"b", 0}, {"::1", 3}}},
        {" a:1 , b ", {{"a", 1}, {"b", 0}}},
        // Refused, with a reason that names the entry.
        {"db:", {}, "\"db:\""},
        {"db:0", {}, "1 to 65535"},
        {"db:65536", {}, "1 to 65535"},
        {"db:99999999999", {}, "1 to 65535"},
        {"db:33o6", {}, "1 to 65535"},
        {"db:-1", {}, "1 to 65535"},
        {"db: 3307", {}, "1 to 65535"},
        {":3307", {}, "no host"},
        {"[::1", {}, "no \"]\""},
        {"[::1]3306", {}, "\":port\""},
        {"[]:3306", {}, "no address"},
        {"my host", {}, "not a host name"},
        {"a,,b", {}, "empty entry"},
        {"a,", {}, "empty entry"},
        {",a", {}, "empty entry"},
        {"a, ,b", {}, "empty entry"},
        {"a,b:x", {}, "\"b:x\""},
    };
    for (const ListCase& test : cases) {
        SCOPED_TRACE(std::string("setting \"") + test.setting + "\"");
        const sqltab::ServerList list = sqltab::parseServerList(test.setting);
        // One bad entry refuses the whole setting: "a,b:x" must not leave the good entry a in the
        // list, so a refused case expects no entries at all.
        if (test.entries.empty()) {
            EXPECT_TRUE(list.entries.empty()) << describe(list);
            EXPECT_NE(list.error.find(test.errorPart), std::string::npos) << list.error;
        } else {
            EXPECT_EQ(describe(list), describe(test.entries));
        }
    }
}

// Checks the order in which servers are to be tried after failures, and that success clears a
// failure. All times are handed in as start plus some seconds, so half a minute passes without the
// test waiting.
TEST(NodeHistoryTest, AServerThatFailedIsTriedAfterTheOthersForAWhile)
{
    using Clock = sqltab::NodeHistory::Clock;
    // The last entry shares its host name with the second, apart from case, and differs in port.
    // It shows that a failure is kept for host and port together.
    const std::vector<sqltab::ServerEntry> entries = {
        {"db1", 3306, "db1:3306"}, {"db2", 3306, "db2:3306"}, {"db3", 3306, "db3:3306"}, {"DB2", 3307, "DB2:3307"}};
    sqltab::NodeHistory history;
    const Clock::time_point start = Clock::now();
    using Order = std::vector<std::size_t>;
    // With no failures recorded the order is the setting's own.
    EXPECT_EQ(history.order(entries, start), (Order{0, 1, 2, 3}));
    history.failed(entries[0], start);
    history.failed(entries[1], start + std::chrono::seconds(5));
    // At second 6 the failure of db1 is 6 seconds old and that of db2 is 1 second old. Both move
    // behind db3 and DB2:3307, and among themselves they keep the setting's order whichever failed
    // last.
    EXPECT_EQ(history.order(entries, start + std::chrono::seconds(6)), (Order{2, 3, 0, 1}))
        << "the others first, each group in the setting's order; the port tells DB2:3307 from db2:3306";
    // At second 31 the failure of db1 is 31 seconds old and that of db2 is 26. Index 0 is back at
    // the front while index 1 still waits at the end, so these checks hold only while the waiting
    // time lies between those two ages.
    EXPECT_EQ(history.order(entries, start + std::chrono::seconds(31)), (Order{0, 2, 3, 1})) << "db1's while is over";
    history.succeeded(entries[1]);
    // Asks about second 6 again, after second 31 was asked about. The success has put db2 back in
    // its place, while db1 is still held back: asking for an order at a later time must not have
    // forgotten its failure.
    EXPECT_EQ(history.order(entries, start + std::chrono::seconds(6)), (Order{1, 2, 3, 0}));
    // The same server as the first entry, spelled with a capital letter in both the host and the
    // text. What is noted for one spelling has to be found under the other.
    const sqltab::ServerEntry sameHost{"Db1", 3306, "Db1:3306"};
    history.outsideACluster(sameHost);
    EXPECT_TRUE(history.knownOutsideACluster(entries[0])) << "host names ignore case";
    EXPECT_FALSE(history.knownOutsideACluster(entries[1]));
}

// A private directory with option files, and the process environment set so
// that only the files the test names are read.
class OptionFilesTest : public ::testing::Test {
protected:
    // Makes a directory named after the process id, so that test processes running side by side do
    // not share files. Derived fixtures call this first, because it also remembers the environment
    // that TearDown puts back.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("kiv-options-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Copies the value into a string, since the pointer from getenv may no longer be valid
        // once setenv changes the variable.
        saved_ = std::getenv("KIVSQL_OPTION_FILE") ? std::optional<std::string>(std::getenv("KIVSQL_OPTION_FILE"))
                                                   : std::nullopt;
    }
    // Puts the variable back exactly as it was. Unset and empty have to be kept apart: an empty
    // value means that no option file is read, while an unset one means the usual files are.
    void TearDown() override
    {
        if (saved_)
            ::setenv("KIVSQL_OPTION_FILE", saved_->c_str(), 1);
        else
            ::unsetenv("KIVSQL_OPTION_FILE");
        fs::remove_all(dir_);
    }
    // Creates or replaces a file below the test's directory, with any subdirectories its name
    // contains, and returns its full path. The stream is a temporary that is closed at the end of
    // the statement, so the whole text is on disk when the path is handed out.
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Reads the one file given, by naming it in the environment, for the client groups and the
    // program's own group kivsqltest. The variable stays set until TearDown or until another call
    // changes it.
    sqltab::ClientOptions readOnly(const std::string& path)
    {
        ::setenv("KIVSQL_OPTION_FILE", path.c_str(), 1);
        return sqltab::readOptionFiles({"client", "client-server", "client-mariadb", "kivsqltest"});
    }

    fs::path dir_;
    // Empty when the variable was not set before the test.
    std::optional<std::string> saved_;
};

// Follows the port through the file: 1111 is in the server's group, 2222 is taken from [client],
// 3333 is in [mysql], which is not among the groups asked for, and 4444 replaces 2222. The socket
// shows that the position in the file decides, not the order of the group names.
TEST_F(OptionFilesTest, TakesOnlyTheGroupsOfClientsAndTheProgramLaterValuesWinning)
{
    const sqltab::ClientOptions options = readOnly(write("my.cnf", "# comment\n"
                                                                   "[mysqld]\n"
                                                                   "port = 1111\n"
                                                                   "ssl-ca = /server/ca.pem\n"
                                                                   "[client]\n"
                                                                   "port = 2222\n"
                                                                   "socket = /run/a.sock\n"
                                                                   "connect_timeout = 4\n"
                                                                   "[mysql]\n"
                                                                   "port = 3333\n"
                                                                   "[kivsqltest]\n"
                                                                   "port=4444   # ours\n"
                                                                   "; another comment\n"
                                                                   "[client-server]\n"
                                                                   "socket = \"/run/with space.sock\"\n"));
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.port, 4444u);
    // The quotes are taken off and the blank inside them is kept.
    EXPECT_EQ(options.socket, "/run/with space.sock");
    // Written with an underscore in the file; it is read like connect-timeout.
    EXPECT_EQ(options.connectTimeout, 4u);
    EXPECT_EQ(options.sslCa, "") << "the server's group is not the client's";
    EXPECT_FALSE(options.asksForTls());
}

TEST_F(OptionFilesTest, HostUserPasswordDatabaseAndCharacterSetAreNotTaken)
{
    // Only what the four settings do not say is read; the rest is ignored,
    // and none of it is an error.
    const sqltab::ClientOptions options = readOnly(write("my.cnf", "[client]\n"
                                                                   "host = elsewhere\n"
                                                                   "user = someone\n"
                                                                   "password = secret\n"
                                                                   "database = other\n"
                                                                   "default-character-set = latin1\n"
                                                                   "local-infile = 1\n"
                                                                   "init-command = SET sql_mode=''\n"));
    EXPECT_EQ(options.error, "");
    // Checks that the ignored lines leave no trace in the settings that are read, besides raising
    // no error.
    EXPECT_FALSE(options.port);
    EXPECT_FALSE(options.socket);
    EXPECT_FALSE(options.asksForTls());
}

// What the connection makes of the TLS options. The client's resolved ssl and
// ssl-verify-server-cert are compared with the client itself in
// ClientDifferenceTest; whether a server without TLS is refused it only shows
// against a server, so that is written down here, from trying the mariadb
// 10.11 client against one server with TLS and one without.
TEST_F(OptionFilesTest, TlsSwitchesAreReadLikeTheCommandLineClientReadsThem)
{
    // Option lines to follow "[client]" and what they must lead to. An empty ssl means that no
    // line decided it, which is different from false. In these rows asksForTls is true exactly
    // when ssl is true or verify is true, so verification asks for TLS even where skip-ssl has set
    // ssl to false.
    struct Case {
        const char* lines;
        bool asksForTls;
        bool verify;
        std::optional<bool> ssl;
        const char* ca = ""; // as the connection is to use it
    };
    // The order of the lines matters in several rows: ssl-ca after skip-ssl turns TLS on again,
    // while skip-ssl after ssl-ca turns it off and drops the CA path.
    const Case cases[] = {
        // The client connects without TLS to a server that offers none after
        // ssl, ssl-ca or any other ssl-* file option; we refuse that server.
        {"ssl\n", true, false, true},
        {"ssl=1\n", true, false, true},
        {"ssl = ON\n", true, false, true},
        {"ssl=0\n", false, false, false},
        {"skip-ssl\n", false, false, false},
        {"ssl\nskip_ssl\n", false, false, false},
        {"disable-ssl\n", false, false, false},
        {"enable-ssl\n", true, false, true},
        {"loose-ssl\n", true, false, true},
        // Verification: the client refuses a server without TLS ("SSL is
        // required, but the server does not support it"), even after skip-ssl.
        {"ssl-verify-server-cert\n", true, true, std::nullopt},
        {"ssl_verify_server_cert = TRUE\n", true, true, std::nullopt},
        {"ssl-verify\n", true, true, std::nullopt},
        {"skip-ssl\nssl-verify-server-cert\n", true, true, false},
        {"ssl-verify-server-cert=off\n", false, false, std::nullopt},
        {"ssl-ca=/etc/ca.pem\n", true, false, true, "/etc/ca.pem"},
        {"skip-ssl\nssl-ca=/etc/ca.pem\n", true, false, true, "/etc/ca.pem"},
        // After skip-ssl the client passes no CA on, verifying or not: with
        // ssl-verify-server-cert it checked the server against the system's
        // CAs ("self-signed certificate in certificate chain" for a server
        // whose CA the file had named).
        {"ssl-ca=/etc/ca.pem\nskip-ssl\n", false, false, false},
        {"ssl-verify-server-cert\nssl-ca=/etc/ca.pem\nskip-ssl\n", true, true, false},
        {"ssl-cert=/c.pem\nssl-key=/k.pem\n", true, false, true},
        {"ssl-cipher=ECDHE-RSA-AES256-GCM-SHA384\n", true, false, true},
        {"tls-version=TLSv1.3\n", false, false, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines);
        // Each case writes over the same my.cnf, so nothing carries over from the case before.
        const sqltab::ClientOptions options = readOnly(write("my.cnf", std::string("[client]\n") + test.lines));
        EXPECT_EQ(options.error, "");
        EXPECT_EQ(options.asksForTls(), test.asksForTls);
        EXPECT_EQ(options.verifyServerCert, test.verify);
        // Compares the optional itself, so a switch that was never set does not pass for one that
        // was set to off.
        EXPECT_EQ(options.ssl, test.ssl);
        EXPECT_EQ(options.sslCa, test.ca);
    }
}

// Follows the values in reading order: port goes from 1 to 1000 to 2000, and ssl-ca from
// /first/ca.pem to /last/ca.pem, because the lines after the includes are read after the included
// files.
TEST_F(OptionFilesTest, IncludesAreFollowedInPlace)
{
    // Written before 10-first.cnf on purpose of the check: files read in the order of their
    // creation would end with port 1000 instead of 2000.
    write("conf.d/20-second.cnf", "[client]\nport = 2000\n");
    write("conf.d/10-first.cnf", "[client]\nport = 1000\nssl-ca = /first/ca.pem\n");
    // Were this file read as well, its port 9999 could come last and win.
    write("conf.d/ignored.txt", "[client]\nport = 9999\n");
    const std::string extra = write("extra.cnf", "[client]\nsocket = /run/extra.sock\n");
    const sqltab::ClientOptions options =
        readOnly(write("my.cnf", "[client]\n"
                                 "port = 1\n"
                                 "!includedir "
                                     + (dir_ / "conf.d").string() + "\n!include " + extra
                                     + "\n"
                                       "[client]\n"
                                       "ssl-ca = /last/ca.pem\n"));
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.port, 2000u) << "the directory's files by name, .cnf only";
    EXPECT_EQ(options.socket, "/run/extra.sock");
    EXPECT_EQ(options.sslCa, "/last/ca.pem");
}

TEST_F(OptionFilesTest, AnIncludeOfItselfIsReadOnUntilTheClientsDepthAndThenGoesOn)
{
    // The client warns that the depth is reached and carries on; so do we.
    const std::string path = dir_.string() + "/loop.cnf";
    // Every level sets port to 1, reads the file again and then sets port to 2. The outermost
    // level finishes last, so 2 is the value that stays, provided that reading goes on after the
    // innermost include is given up.
    write("loop.cnf", "[client]\nport = 1\n!include " + path + "\nport = 2\n");
    const sqltab::ClientOptions options = readOnly(path);
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.port, 2u);
    // One pass over the file gives two option lines, port=1 and port=2. More than two means the
    // include was followed at least once.
    EXPECT_GT(options.lines.size(), 2u) << "the file is read again from within itself";
}

// Each case puts one bad line into a file and expects an error with the file's path, the line
// number and the option. Besides values it covers a misspelt name and a prefix that fits several
// options.
TEST_F(OptionFilesTest, ValuesThatCannotBeUsedAreErrorsThatNameTheLine)
{
    struct Case {
        const char* lines;
        const char* errorPart;
    };
    const Case cases[] = {
        {"port = abc\n", "line 3: port"},
        {"port = 70000\n", "line 3: port"},
        {"port\n", "line 3: port"},
        {"connect-timeout = soon\n", "line 3: connect-timeout"},
        {"connect-timeout = -1\n", "line 3: connect-timeout"},
        {"ssl = yes\n", "line 3: ssl=yes"},
        {"ssl-verify-sever-cert\n", "line 3: \"ssl-verify-sever-cert\" is not an option"},
        {"ss\n", "line 3: \"ss\" is ambiguous"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines);
        const std::string path = write("bad.cnf", std::string("# bad\n[client]\n") + test.lines);
        const sqltab::ClientOptions options = readOnly(path);
        // The error is searched for the path and the reason joined by a comma, so the reason has
        // to follow directly on the file it belongs to.
        EXPECT_NE(options.error.find(path + ", " + test.errorPart), std::string::npos) << options.error;
    }
}

// The reasons are the driver's own sentences, in the process language; the
// server, option names and values inside them stay as they were written.
TEST_F(OptionFilesTest, ReasonsFollowTheProcessLanguageWithWhatWasWrittenInside)
{
    // Unlike the cases above, these give the complete sentence, so a change to the wording of a
    // translation has to be made here as well.
    struct Case {
        const char* language;
        const char* lines; // of the option file, after "[client]"
        const char* error; // after the file's path
    };
    const Case cases[] = {
        {"ES", "ssl = yes\n", ", l\u00ednea 3: ssl=yes: no es 1, 0, on, off, true ni false"},
        {"DE", "port\n", ", Zeile 3: port braucht einen Wert"},
        {"FR", "ssl-verify-sever-cert\n",
         ", ligne 3: \u00ab ssl-verify-sever-cert \u00bb n'est pas une option du client en ligne de commande de "
         "MariaDB"},
        {"HU", "connect-timeout = soon\n",
         ", 3. sor: A(z) connect-timeout \u00e9rt\u00e9ke eg\u00e9sz "
         "sz\u00e1m\u00fa m\u00e1sodperc kell legyen"},
        {"EN", "port = 70000\n", ", line 3: port must be a number from 1 to 65535"},
    };
    // The language belongs to the whole process and would otherwise leak into later tests. It is
    // put back at the end, which failing EXPECT checks do not prevent.
    const std::string saved = kiv::processLanguage();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.language);
        kiv::setProcessLanguage(test.language);
        const std::string path = write("bad.cnf", std::string("# bad\n[client]\n") + test.lines);
        // The language is set before the file is read, and the error is compared as a whole: the
        // path comes first, unchanged, then the translated text.
        EXPECT_EQ(readOnly(path).error, path + test.error);
    }
    // The same check for the reasons that parseServerList gives. The entry is quoted inside the
    // sentence just as it was typed.
    const struct {
        const char* language;
        const char* setting;
        const char* error;
    } lists[] = {
        {"ES", "db:33o6", "Servidor \"db:33o6\": el puerto debe ser un n\u00famero de 1 a 65535"},
        {"NL", "a,,b", "De serverlijst bevat een lege vermelding"},
        {"IT", "my host", "Server \"my host\": non \u00e8 un nome host n\u00e9 un indirizzo"},
    };
    for (const auto& test : lists) {
        SCOPED_TRACE(test.language);
        kiv::setProcessLanguage(test.language);
        EXPECT_EQ(sqltab::parseServerList(test.setting).error, test.error);
    }
    kiv::setProcessLanguage(saved);
}

TEST_F(OptionFilesTest, AnEmptyChoiceReadsNothingAndAMissingFileIsAnError)
{
    ::setenv("KIVSQL_OPTION_FILE", "", 1);
    // Calls the reader directly, since the variable has to be empty here and readOnly would put a
    // path into it.
    const sqltab::ClientOptions none = sqltab::readOptionFiles({"client"});
    EXPECT_EQ(none.error, "");
    EXPECT_FALSE(none.port);
    // A file that was named explicitly has to exist; a missing one is not taken for an empty one.
    EXPECT_NE(readOnly((dir_ / "missing.cnf").string()).error.find("cannot be read"), std::string::npos);
}

// HOME set to the test's directory for one call, whatever it was before.
class HomeTest : public OptionFilesTest {
protected:
    // Reads the files that are used when no choice is made, with HOME pointing at the given
    // directory. Removing KIVSQL_OPTION_FILE needs no undoing here, because the fixture's TearDown
    // restores it.
    sqltab::ClientOptions readWithHome(const fs::path& home)
    {
        ::unsetenv("KIVSQL_OPTION_FILE");
        // The old value is copied before HOME is changed, since the pointer may not outlive the
        // change.
        const char* oldHome = std::getenv("HOME");
        const std::optional<std::string> savedHome = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
        ::setenv("HOME", home.c_str(), 1);
        // The files are read while HOME points at the test's directory; the result is kept in a
        // local so that HOME can be put back before returning.
        sqltab::ClientOptions options = sqltab::readOptionFiles({"client"});
        if (savedHome)
            ::setenv("HOME", savedHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        return options;
    }
};

// Checks values from the home file that have to hold whatever the system's own files say, because
// the home file is read after them.
TEST_F(HomeTest, WithoutAChoiceTheHomeFileIsReadLast)
{
    // /etc's files are read too; the home file comes after them and wins.
    write("home/.my.cnf", "[client]\nport = 4321\nssl-verify-server-cert\n");
    const sqltab::ClientOptions options = readWithHome(dir_ / "home");
    EXPECT_EQ(options.port, 4321u);
    EXPECT_TRUE(options.verifyServerCert);
}

TEST_F(HomeTest, AHomeFileThatIsADirectoryOrWorldWritableIsPassedOver)
{
    // The client reads a directory as an empty file, and ignores a file that
    // anyone may write, with a warning; neither is an error.
    fs::create_directories(dir_ / "dir-home/.my.cnf");
    const sqltab::ClientOptions directory = readWithHome(dir_ / "dir-home");
    EXPECT_EQ(directory.error, "");
    EXPECT_FALSE(directory.port);

    // The two lines would show in the result if the file were read: a socket path that nothing
    // else should name, and TLS switched off.
    const std::string open = write("open-home/.my.cnf", "[client]\nsocket = /tmp/anyone.sock\nskip-ssl\n");
    // Adds the one permission bit that makes the file writable by others and leaves the rest as
    // they were.
    fs::permissions(open, fs::perms::others_write, fs::perm_options::add);
    const sqltab::ClientOptions world = readWithHome(dir_ / "open-home");
    EXPECT_EQ(world.error, "");
    // The system's files are read in this test too and may set a socket or switch TLS on. So the
    // checks only rule out the values of the world-writable file and do not demand that nothing is
    // set.
    EXPECT_NE(world.socket, "/tmp/anyone.sock");
    EXPECT_NE(world.ssl, false);
}

// The option names are the installed client's: a newer client with options
// of its own would resolve prefixes differently.
TEST(ClientOptionNamesTest, AreTheNamesTheClientLists)
{
    const std::optional<std::string> client = installed("mariadb");
    // Without the tools there is nothing to compare with and the test is skipped. Having
    // my_print_defaults but no mariadb client is treated as a failure below, so that half an
    // installation does not quietly turn the comparison off.
    if (!installed("my_print_defaults"))
        GTEST_SKIP() << "my_print_defaults is not installed (package mariadb-client-core)";
    ASSERT_TRUE(client) << "my_print_defaults is installed but the mariadb client is not";
    // With --no-defaults, which has to come first, the option files of the machine cannot change
    // or stop this run.
    const ToolRun help = runTool(*client + " --no-defaults --verbose --help");
    ASSERT_EQ(help.status, 0) << help.err;
    std::set<std::string> listed;
    // Matches a help line that starts with two blanks, an optional short form and the long name.
    // From "  -u, --user=name" it takes "user", since the equals sign is not among the characters
    // of a name. Deeper indented lines of description do not match.
    const std::regex optionLine(R"(^  (?:-\S, )?--([a-z0-9_-]+))");
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, optionLine)) {
            std::string name = match[1];
            // Brings the names to the spelling with dashes, because the client treats both
            // characters alike and the comparison below does not.
            std::replace(name.begin(), name.end(), '_', '-');
            listed.insert(name);
        }
    }
    std::set<std::string> ours;
    for (std::string_view name : sqltab::clientOptionNames())
        ours.insert(std::string(name));
    // Comparing the two sets fails for a name we lack as well as for one the client does not have.
    // Either would change which prefixes are unique, and so which abbreviated options are
    // accepted.
    EXPECT_EQ(ours, listed);
}

// Each case is written out, read by us, by my_print_defaults and by the
// mariadb client, and compared:
// - my_print_defaults stops (or, for an included file, says "error:"), or the
//   client stops before it connects, or neither ever finishes: we refuse,
//   naming the file and line (as my_print_defaults names them, when it does);
// - otherwise we take the lines my_print_defaults prints, in its order, and
//   end with the ssl, ssl-verify-server-cert, port, connect-timeout, socket
//   and TLS file values that the client shows under --verbose --help;
// - we refuse where the client carries on only in the cases marked stricter,
//   which say what the client did.
// The cases of TLS files are tried against the test's TLS server, where the
// client reads them.
enum class Kind { File, Directory, Fifo, Link };

// One thing to create in a case's directory. The name may contain subdirectories. The text matters
// for files and links only, and the mode is applied to files only.
struct CaseFile {
    std::string name;
    std::string text; // a link's target for Kind::Link
    Kind kind = Kind::File;
    // Readable by all and writable by the owner, so that by default a file is not passed over as
    // world-writable.
    fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
};

// One option file with the outcome expected of us. Without a refusal both we and the client must
// take the file; with a refusal and no stricter, both must stop; with both set, we refuse alone.
// The fields are filled by position, so the nullptr entries in the table stand for a refusal or a
// stricter that does not apply.
struct ClientCase {
    const char* what;
    std::string text;               // my.cnf, unless `entries` has it; "@/" is the case's directory
    const char* refusal = nullptr;  // "FILE, line N" or "FILE:" our error names, when we refuse
    const char* stricter = nullptr; // we refuse where the client goes on: what it did
    std::vector<CaseFile> entries = {};
    // Such a case is given 2 seconds instead of 30, and the tool must run into that limit for the
    // case to pass.
    bool endless = false; // the client is expected never to finish
    // The client connects to the test's TLS server (KIVTEST_TLS_PORT) as the
    // test user rather than to a port where nothing listens: it refuses some
    // TLS files only once the handshake starts.
    bool tlsServer = false;
};

// Mode 0666. The mode of a group-writable file in the table differs from it and is not ignored.
constexpr fs::perms kWorldWritable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                     | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;

std::string client(const std::string& lines) { return "[client]\n" + lines; }

// The test's CA (KIVTEST_CA), which signed the TLS server's certificate.
std::string testCa()
{
    // Gives an empty string when the variable is unset. The table is built in full before any case
    // runs, so a missing CA must not fail here; the test checks for it when it reaches a case that
    // needs the TLS server.
    const char* ca = std::getenv("KIVTEST_CA");
    return ca ? ca : "";
}

// Builds the table that the comparison runs through. The string literal suffix is needed for the
// case with a NUL inside: a plain literal would end at the NUL, and the text behind it would never
// reach the file.
std::vector<ClientCase> clientCases()
{
    using namespace std::string_literals;
    const std::string longComment = "#" + std::string(4093, 'a');
    // Some numbers in the table come from suffixes: 5k is 5 * 1024 = 5120, and 16e is 16 * 2^60 =
    // 2^64, which wraps to 0 in 64 bits, while 17e wraps to 2^60. Each case is run in a directory
    // of its own, so file names may repeat between cases.
    return {
        // The file's form.
        {"a group line without ]", "[client\nssl-verify-server-cert\n", "my.cnf, line 1"},
        {"an option before any group", "ssl-verify-server-cert\n[client]\nport=1\n", "my.cnf, line 1"},
        {"a byte-order mark before the first group", "\xEF\xBB\xBF[client]\nssl-verify-server-cert\n",
         "my.cnf, line 1"},
        {"an option written with dashes", client("--ssl-verify-server-cert\n"), "my.cnf, line 2"},
        {"an option written with one dash", client("-ssl\n"), "my.cnf, line 2"},
        // my_print_defaults says "error:" and goes on with the including file.
        {"an option before any group of an included file",
         client("!include @/inc.cnf\nport=1\n"),
         "inc.cnf, line 1",
         nullptr,
         {{"inc.cnf", "ssl-verify-server-cert\n[client]\n"}}},
        {"!include without a name", client("!include\nport=1\n"), "my.cnf, line 2"},
        {"!include at the very end, without a newline", client("port=1\n!include")},
        {"!includedir of a missing directory", client("!includedir @/none\n"), "my.cnf, line 2"},
        {"!includedir of a file",
         client("!includedir @/inc.cnf\n"),
         "my.cnf, line 2",
         nullptr,
         {{"inc.cnf", "[client]\nport=2\n"}}},
        {"!include of a missing file", client("!include @/none.cnf\nport=1\n")},
        {"! and blanks before the word, blanks after the name",
         client("port=1\n!  include @/inc.cnf   \n"),
         nullptr,
         nullptr,
         {{"inc.cnf", "[client]\nport=2\n"}}},
        {"group names: blanks after the name and case do not count, before it they do",
         "[ client]\nport=1\n[CLIENT ] # ours\nport=2\n[client-mariadb]x\nsocket=/s\n"},
        {"the client's blanks: vertical tab, form feed, no-break space",
         client("\v\fport\xA0=\xA0 5\xA0\n\xA0socket=/s\n")},
        {"a long line read on as a line of its own", client(longComment + "port=3\n")},
        {"a long line read on as an unknown option", client(longComment + "aport=3\n"), "my.cnf, line 3"},
        {"a NUL ends the line", client("socket=/run/a.sock\0junk\nport=2\n"s)},
        {"carriage returns", "[client]\r\nport=1\r\nsocket = /s \r\n"},
        {"quotes, escapes and comments",
         client("socket=a\\tb\nsocket=\"a\\\"b\"\nsocket='a\\'#b\nsocket=a\\\"#b\nsocket=a\\#b\n"
                "socket=\"a\" b\nsocket=\"\"\"\nsocket=a\\qb\\\nsocket=a#b\nsocket=\"a#b\" # c\nsocket=a;b\n"
                "socket = \"/run/with space.sock\" # c\n")},
        {"a relative include is found from the working directory, not beside the file",
         "",
         nullptr,
         nullptr,
         {{"conf/my.cnf", "[client]\n!include inc.cnf\n!include conf/beside.cnf\n"},
          {"conf/inc.cnf", "[client]\nport=9\n"},
          {"inc.cnf", "[client]\nport=2\n"},
          {"conf/beside.cnf", "[client]\nsocket=/beside\n"}}},
        {"include names: . and .. as text, through names that do not exist",
         client("!include @/none/../inc.cnf\n!include @/./sub//../inc2.cnf\n"),
         nullptr,
         nullptr,
         {{"inc.cnf", "[client]\nport=2\n"}, {"inc2.cnf", "[client]\nsocket=/s2\n"}}},

        // Option names.
        {"a unique prefix", client("ssl-verify\n")},
        {"a longer unique prefix, any case, _ for -", client("SSL_Verify_Server\n")},
        {"an exact name that is also a prefix", client("skip-ssl\nssl\n")},
        {"an ambiguous prefix", client("ss\n"), "my.cnf, line 2"},
        {"an ambiguous prefix under loose-", client("loose-ss\n"), "my.cnf, line 2"},
        {"an empty name", client("=x\n"), "my.cnf, line 2"},
        {"loose- alone", client("loose-\n"), "my.cnf, line 2"},
        {"an unknown name", client("ssl-verify-sever-cert\n"), "my.cnf, line 2"},
        {"a name with a blank", client("socket x = y\n"), "my.cnf, line 2"},
        {"an unknown name under loose-", client("loose-bogus = 1\nloose--ssl\nport=2\n")},
        {"a prefix under loose-", client("loose-ssl-verify\n")},
        {"skip- with a prefix", client("ssl-verify-server-cert\nskip-ssl-verify\n")},
        {"loose-skip- is skip-", client("loose-skip-ssl\n")},
        {"skip-loose- loses the skip", client("skip-ssl\nskip-loose-ssl\n")},
        {"skip-skip- is skip-", client("skip-skip-ssl\n")},
        {"=0 turns skip- round", client("skip-ssl=0\n")},
        {"enable- with off is still on", client("skip-ssl\nenable-ssl=off\n")},
        {"enable- with 0 is off", client("enable-ssl=0\n")},
        {"disable-=0 is on", client("skip-ssl\ndisable_ssl=0\n")},
        {"maximum- sets the value", client("maximum-ssl-verify-server-cert\nmaximum-ssl=0\n")},
        {"skip- of a text option gives it 0", client("skip-ssl-ca\nskip-socket\n")},
        {"skip-column-names is an option of its own", client("skip-column-names\nskip-column\n")},
        {"other options of the client are taken and ignored",
         client("host=h\nuser=u\npassword=p\ndatabase=d\ndefault-character-set=latin1\nhos=x\nno-beep\n"
                "local-infile=maybe\nforce=maybe\nprotocol=sock\nloose-debug\npager\nmax-allowed-packet=1G\n")},
        {"an ambiguous prefix of other options", client("h=x\n"), "my.cnf, line 2"},
        {"a value for an option that takes none", client("batch=1\n"), "my.cnf, line 2"},
        {"skip- hands an option that takes no value one", client("skip-batch\n"), "my.cnf, line 2"},
        {"help stops the client", client("help\n"), "my.cnf, line 2"},
        {"version stops the client", client("version\n"), "my.cnf, line 2"},
        {"debug stops the client", client("debug\n"), "my.cnf, line 2"},
        {"no value for an option that needs one", client("port\n"), "my.cnf, line 2"},
        {"no value under loose-", client("loose-ssl-ca\n"), "my.cnf, line 2"},
        {"a protocol the client does not know", client("protocol=tcpx\n"), "my.cnf, line 2"},
        {"a switch word the client does not know", client("ssl=yes\n"), "my.cnf, line 2",
         "warned \"boolean value 'yes' wasn't recognized. Set to OFF.\" and connected without TLS"},
        {"a switch word the client does not know for verification", client("ssl-verify-server-cert=yes\n"),
         "my.cnf, line 2", "warned \"boolean value 'yes' wasn't recognized. Set to OFF.\" and did not verify"},

        // Files anyone may write are ignored, wherever they are named.
        {"a world-writable file",
         "",
         nullptr,
         nullptr,
         {{"my.cnf", "[client]\nskip-ssl\nport=1\n", Kind::File, kWorldWritable}}},
        {"a world-writable include",
         client("!include @/open.cnf\nport=2\n"),
         nullptr,
         nullptr,
         {{"open.cnf", "[client]\nskip-ssl\nsocket=/x\n", Kind::File, kWorldWritable}}},
        {"a world-writable file in an included directory",
         client("!includedir @/conf.d\n"),
         nullptr,
         nullptr,
         {{"conf.d/a.cnf", "[client]\nskip-ssl\n", Kind::File, kWorldWritable},
          {"conf.d/b.cnf", "[client]\nport=3\n"}}},
        {"a group-writable include",
         client("!include @/group.cnf\n"),
         nullptr,
         nullptr,
         {{"group.cnf", "[client]\nport=4\n", Kind::File,
           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write}}},

        // Directories.
        {"the file named is a directory",
         "",
         "my.cnf:",
         "read nothing from the directory and connected with its defaults",
         {{"my.cnf", "", Kind::Directory}}},
        {"an include of a directory",
         client("!include @/sub/\n!include @/sub\nport=1\n"),
         nullptr,
         nullptr,
         {{"sub", "", Kind::Directory}}},
        {"an included directory with files of all kinds",
         client("!includedir @/conf.d/\n"),
         nullptr,
         nullptr,
         {{"conf.d/x.cnf", "", Kind::Directory},
          {"conf.d/.cnf", "[client]\nport=1\n"},
          {"conf.d/B.cnf", "[client]\nport=2\n"},
          {"conf.d/_.cnf", "[client]\nport=3\n"},
          {"conf.d/a.b.cnf", "[client]\nsocket=/a\n"},
          {"conf.d/c.CNF", "[client]\nport=5\n"},
          {"conf.d/d.cnf.bak", "[client]\nport=6\n"}}},

        // Includes of themselves.
        {"a file that includes itself", client("port=1\n!include @/my.cnf\nport=2\n")},
        {"two files that include each other",
         client("port=1\n!include @/b.cnf\nport=3\n"),
         nullptr,
         nullptr,
         {{"b.cnf", "[client]\nport=2\n!include @/my.cnf\n"}}},

        // Files without end, and files that would hold the reader.
        {"a link to /dev/zero", "", "my.cnf:", nullptr, {{"my.cnf", "/dev/zero", Kind::Link}}, true},
        {"an include of a link to /dev/zero",
         client("!include @/zero.cnf\n"),
         "my.cnf, line 2",
         nullptr,
         {{"zero.cnf", "/dev/zero", Kind::Link}},
         true},
        {"a FIFO", "", "my.cnf:", nullptr, {{"my.cnf", "", Kind::Fifo}}, true},
        {"an include of a FIFO",
         client("!include @/fifo.cnf\n"),
         "my.cnf, line 2",
         nullptr,
         {{"fifo.cnf", "", Kind::Fifo}},
         true},
        {"an include of /dev/null",
         client("!include @/null.cnf\nport=1\n"),
         nullptr,
         nullptr,
         {{"null.cnf", "/dev/null", Kind::Link}}},
        {"a file of 1 MiB", client(std::string(std::size_t{1} << 20, '#')),
         "my.cnf:", "read the comments and connected"},

        // Numbers.
        {"port 0 leaves the client's default", client("port=0\n")},
        {"a later port 0 too", client("port=3307\nport=0\n")},
        {"an empty port is 0", client("port=3307\nport=\n")},
        {"skip-port is 0", client("port=3307\nskip-port\n")},
        {"enable-port is 1", client("enable-port\n")},
        {"suffixes and signs", client("port=5k\nconnect-timeout=+07\n")},
        {"a port beyond 65535", client("port=70000\n"), "my.cnf, line 2",
         "took 70000 and connected to port 70000 modulo 65536 (4464)"},
        {"a negative port", client("port=-1\n"), "my.cnf, line 2"},
        {"a port with letters", client("port=1x\n"), "my.cnf, line 2"},
        {"a port beyond 2^64", client("port=99999999999999999999\n"), "my.cnf, line 2"},
        {"a port the client cannot read, under loose-", client("loose-port=x\n"), "my.cnf, line 2",
         "said \"Error while setting value 'x' to 'port'\" and connected to its default port"},
        {"a timeout beyond the client's maximum", client("connect-timeout=43201\n")},
        {"a timeout beyond 2^32", client("connect_timeout=4294967296\n")},
        {"a timeout whose suffix wraps to 0", client("connect-timeout=16e\n")},
        {"a timeout whose suffix wraps past 0", client("connect-timeout=17e\n")},
        {"a timeout in KiB", client("connect-timeout=1k\n")},
        {"enable-connect-timeout is 1", client("enable-connect-timeout\n")},
        {"a negative timeout", client("connect-timeout=-1\n"), "my.cnf, line 2"},
        {"a timeout in words", client("connect-timeout=soon\n"), "my.cnf, line 2"},
        {"a timeout with a fraction", client("connect-timeout=5.5\n"), "my.cnf, line 2"},

        // Which options turn TLS on after skip-ssl, and which skip-ssl undoes.
        {"ssl-ca after skip-ssl", client("skip-ssl\nssl-ca=/v/ca.pem\n")},
        {"ssl-capath after skip-ssl", client("skip-ssl\nssl-capath=/v/certs\n")},
        {"ssl-cert after skip-ssl", client("skip-ssl\nssl-cert=/v/cert.pem\n")},
        {"ssl-key after skip-ssl", client("skip-ssl\nssl-key=/v/key.pem\n")},
        {"ssl-cipher after skip-ssl", client("skip-ssl\nssl-cipher=AES256-SHA\n")},
        {"ssl-crl after skip-ssl", client("skip-ssl\nssl-crl=/v/crl.pem\n")},
        {"ssl-crlpath after skip-ssl", client("skip-ssl\nssl-crlpath=/v/crls\n")},
        {"skip-ssl after ssl-ca", client("ssl-ca=/v/ca.pem\nskip-ssl\n")},
        {"tls-version after skip-ssl", client("skip-ssl\ntls-version=TLSv1.3\n")},
        {"verification after skip-ssl", client("skip-ssl\nssl-verify-server-cert\n")},
        {"ssl after skip-ssl", client("skip-ssl\nssl\n")},

        // An empty TLS file: the client stops ("TLS/SSL error: No such file
        // or directory"), also where it blanks one named before, in a later
        // file too; not where TLS ends up off, or a later line names one.
        {"an empty ssl-ca", client("ssl-ca=\n"), "my.cnf, line 2", nullptr, {}, false, true},
        {"an empty ssl-ca after one naming the CA",
         client("ssl-ca=" + testCa() + "\nssl-ca=\n"),
         "my.cnf, line 3",
         nullptr,
         {},
         false,
         true},
        {"an empty ssl-ca in a later file blanking the CA of an earlier one",
         client("ssl-ca=" + testCa() + "\n!include @/home.cnf\n"),
         "home.cnf, line 2",
         nullptr,
         {{"home.cnf", "[client]\nssl-ca =\n"}},
         false,
         true},
        {"an empty ssl-capath", client("ssl-capath=\n"), "my.cnf, line 2", nullptr, {}, false, true},
        {"an empty ssl-crl", client("ssl-crl=\n"), "my.cnf, line 2", nullptr, {}, false, true},
        {"an empty ssl-crlpath", client("ssl-crlpath=\n"), "my.cnf, line 2", nullptr, {}, false, true},
        {"an empty ssl-cert", client("ssl-cert=\n"), "my.cnf, line 2", nullptr, {}, false, true},
        {"an empty ssl-key", client("ssl-key=\n"), "my.cnf, line 2", nullptr, {}, false, true},
        {"an empty loose-ssl-ca", client("loose-ssl-ca=\n"), "my.cnf, line 2", nullptr, {}, false, true},
        {"an empty ssl-ca, then skip-ssl", client("ssl-ca=\nskip-ssl\n"), nullptr, nullptr, {}, false, true},
        {"an empty ssl-ca, then the CA",
         client("ssl-ca=\nssl-ca=" + testCa() + "\n"),
         nullptr,
         nullptr,
         {},
         false,
         true},
        {"an empty ssl-cipher", client("ssl-cipher=\n"), nullptr, nullptr, {}, false, true},
    };
}

// What my_print_defaults prints for what we read.
std::string printed(const std::vector<sqltab::OptionLine>& lines)
{
    std::string text;
    // An option without a value and one with an empty value print differently, as "--socket" and
    // "--socket=". Comparing this text therefore also checks that we keep the two apart.
    for (const sqltab::OptionLine& line : lines)
        text += "--" + line.name + (line.value ? "=" + *line.value : "") + "\n";
    return text;
}

// The client's values after reading its options, as --verbose --help lists them.
std::map<std::string, std::string> clientValues(const std::string& help)
{
    // Maps each option name to the text shown for it. A name listed twice keeps its last value.
    std::map<std::string, std::string> values;
    std::istringstream lines(help);
    // The help text in front of the table also has lines with blanks in them. Nothing is taken
    // until a line beginning with five dashes has passed, and that line itself is skipped too.
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (!inTable) {
            inTable = line.rfind("-----", 0) == 0;
            continue;
        }
        // The name ends at the first blank. A line without any blank, such as an empty one,
        // carries no value and is left out.
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        // Skips the padding between the columns and takes the rest of the line, so a value with
        // blanks inside stays whole: "socket      /run/with space.sock" gives "/run/with
        // space.sock".
        const std::size_t value = line.find_first_not_of(' ', blank);
        std::string text = value == std::string::npos ? "" : line.substr(value);
        // The client's wording for an unset option becomes an empty string, which is how our unset
        // text options are compared with it.
        values[line.substr(0, blank)] = text == "(No default value)" ? "" : text;
    }
    return values;
}

// Adds to the option file fixture the two programs to compare with and the working directory to
// return to. setUpCase moves the process into the directory of a case.
class ClientDifferenceTest : public OptionFilesTest {
protected:
    void SetUp() override
    {
        OptionFilesTest::SetUp();
        printDefaults_ = installed("my_print_defaults");
        client_ = installed("mariadb");
        // Remembered here because every case changes the working directory.
        workingDirectory_ = fs::current_path();
    }
    void TearDown() override
    {
        // Leaves the test's directory before the base class removes it. Otherwise the process
        // would stay in a directory that no longer exists, and asking for the current path in a
        // later test would fail.
        fs::current_path(workingDirectory_);
        OptionFilesTest::TearDown();
    }

    // Writes the case's files into a directory of its own, which is also the
    // working directory; returns the file to read.
    std::string setUpCase(const ClientCase& test, const fs::path& directory)
    {
        fs::create_directories(directory);
        // Relative includes are looked up from the working directory, and the programs that are
        // started inherit it from this process, so we and they search in the same place.
        fs::current_path(directory);
        // Replaces just the @ and keeps the slash behind it, so "@/inc.cnf" becomes the
        // directory's path followed by "/inc.cnf".
        const auto expand = [&](std::string text) {
            for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at))
                text.replace(at, 1, directory.string());
            return text;
        };
        std::vector<CaseFile> entries = test.entries;
        // A case that lists a my.cnf itself, also one in a subdirectory such as conf/my.cnf,
        // brings its own file to read. Its text field is then not used.
        const bool named = std::any_of(entries.begin(), entries.end(),
                                       [](const CaseFile& entry) { return entry.name.ends_with("my.cnf"); });
        if (!named)
            entries.insert(entries.begin(), CaseFile{"my.cnf", test.text});
        // Becomes the path of the first entry whose name ends in my.cnf. Either the case names one
        // or one was put in front, so it is set when the loop is done.
        std::string main;
        for (const CaseFile& entry : entries) {
            const fs::path path = directory / entry.name;
            fs::create_directories(path.parent_path());
            switch (entry.kind) {
            case Kind::File:
                std::ofstream(path, std::ios::binary) << expand(entry.text);
                // Set after writing, because the permissions of a new file are cut down by the
                // process's umask, which would normally take away the write bit for others that
                // some cases are about.
                fs::permissions(path, entry.mode);
                break;
            case Kind::Directory: fs::create_directories(path); break;
            // Only creates the FIFO. Opening it here would block, as nothing is at its other end.
            case Kind::Fifo: EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
            // The target is used as written, without replacing "@/".
            case Kind::Link: fs::create_symlink(entry.text, path); break;
            }
            if (main.empty() && entry.name.ends_with("my.cnf"))
                main = path.string();
        }
        return main;
    }

    std::optional<std::string> printDefaults_, client_;
    fs::path workingDirectory_;
};

// For each case this asks my_print_defaults first, then the client if the former took the file,
// and then reads the file ourselves. Cases where somebody stops are checked for the place we name;
// the others for the option lines and the final values. A failing ASSERT ends the whole loop, not
// just the case at hand.
TEST_F(ClientDifferenceTest, WeReadAsTheClientReadsAndRefuseWhereItStops)
{
    if (!printDefaults_)
        GTEST_SKIP() << "my_print_defaults is not installed (package mariadb-client-core)";
    ASSERT_TRUE(client_) << "my_print_defaults is installed but the mariadb client is not";
    const std::vector<ClientCase> cases = clientCases();
    for (std::size_t number = 0; number < cases.size(); ++number) {
        const ClientCase& test = cases[number];
        SCOPED_TRACE(test.what);
        // Numbered by the position in the table, so the files of one case cannot be picked up by
        // the next.
        const fs::path directory = dir_ / ("case" + std::to_string(number));
        const std::string path = setUpCase(test, directory);
        const int seconds = test.endless ? 2 : 30;
        // Has to be the first argument of both programs. It makes them read this file alone, which
        // is what readOnly does for us.
        const std::string file = quoted("--defaults-file=" + path);

        // Asks for the same four groups as readOnly; the two lists have to stay alike for the
        // printed lines to be comparable.
        const ToolRun printedRun =
            runTool(*printDefaults_ + " " + file + " client client-server client-mariadb kivsqltest", seconds);
        const bool neverEnds = printedRun.status == kTimedOut;
        EXPECT_EQ(neverEnds, test.endless) << printedRun.err;
        // The exit status alone is not enough: for an error in an included file the program may
        // report it and still end with 0, so its error output is searched as well.
        const bool printedError =
            !neverEnds && (printedRun.status != 0 || printedRun.err.find("error:") != std::string::npos);
        // Once the file is known to be refused or endless the client is not started, and
        // connectRun stays empty.
        bool clientStops = neverEnds || printedError;
        // Nothing listens on port 1: a client that gets as far as connecting
        // says it cannot.
        ToolRun connectRun;
        if (!clientStops && test.tlsServer) {
            const char* port = std::getenv("KIVTEST_TLS_PORT");
            const char* user = std::getenv("KIVTEST_USER");
            const char* password = std::getenv("KIVTEST_PASSWORD");
            // Checked only when a TLS case comes up. A missing setting fails the test here and
            // does not skip the case.
            ASSERT_TRUE(port && *port && user && password && !testCa().empty())
                << "the test's TLS server (KIVTEST_TLS_PORT, KIVTEST_USER, KIVTEST_PASSWORD, KIVTEST_CA)";
            // The options on the command line come after those of the file and override them, so
            // the address, port and timeout in a case do not decide where the client connects. The
            // password is attached to -p, as the client would otherwise ask for one.
            connectRun = runTool(*client_ + " " + file + " --no-beep --protocol=tcp -h 127.0.0.1 -P " + port + " -u "
                                     + quoted(user) + " " + quoted(std::string("-p") + password)
                                     + " --connect-timeout=5 -e 'select 1'",
                                 seconds);
            // A client that is stopped by the time limit neither refused the file nor took it, so
            // no conclusion could be drawn from it.
            ASSERT_NE(connectRun.status, kTimedOut);
            // With a real server behind the port, anything but a successful query means the client
            // stopped.
            clientStops = connectRun.status != 0;
        } else if (!clientStops) {
            connectRun = runTool(*client_ + " " + file
                                     + " --no-beep --protocol=tcp -h 127.0.0.1 -P 1 --connect-timeout=5 -e 'select 1'",
                                 seconds);
            ASSERT_NE(connectRun.status, kTimedOut);
            // Here failing is expected, and the kind of failure tells the two apart. A client that
            // reports it cannot connect has accepted its options; any other ending means it
            // stopped over them.
            clientStops = connectRun.err.find("Can't connect") == std::string::npos;
        }
        SCOPED_TRACE("my_print_defaults said: " + printedRun.err + "; the client said: " + connectRun.err);

        // This runs inside the test process with no time limit around it, so a reader that
        // followed an endless file or waited on a FIFO would hang the test.
        const sqltab::ClientOptions ours = readOnly(path);
        SCOPED_TRACE("we said: " + ours.error);
        if (clientStops || test.stricter) {
            // Exactly one of the two has to hold: the client stops, or the case explains why we
            // are stricter. A client that starts to refuse such a file shows up here, and so does
            // one that no longer goes on as described.
            EXPECT_EQ(clientStops, !test.stricter)
                << "the client no longer goes on as the case says it did: " << (test.stricter ? test.stricter : "");
            // An ASSERT, since the next line joins this pointer to a string and must not get a
            // null one.
            ASSERT_NE(test.refusal, nullptr) << "the case does not say where we refuse";
            EXPECT_NE(ours.error.find(directory.string() + "/" + test.refusal), std::string::npos);
            // Where my_print_defaults names the file and line, we name the same.
            const std::regex named(R"(config file: (\S+) at line:? (\d+))");
            std::smatch match;
            // Applies when the tool's message has this form; a timeout or an error found only by
            // the client leaves nothing to match, and the refusal of the case is then the only
            // check on the place.
            if (std::regex_search(printedRun.err, match, named)) {
                EXPECT_NE(ours.error.find(match[1].str() + ", line " + match[2].str()), std::string::npos)
                    << printedRun.err;
            }
            // A refused file has no option lines or values to compare.
            continue;
        }
        EXPECT_EQ(test.refusal, nullptr) << "the client took the file";
        EXPECT_EQ(ours.error, "");
        // Compares names, values and order in one go, including lines that a later one overrides.
        EXPECT_EQ(printed(ours.lines), printedRun.out);

        // Prints the values in effect without connecting, so the TLS server is not needed for this
        // part.
        const ToolRun helpRun = runTool(*client_ + " " + file + " --verbose --help", seconds);
        const std::map<std::string, std::string> values = clientValues(helpRun.out);
        // Makes sure the table was found before at() is used below, which throws for a missing
        // name.
        ASSERT_TRUE(values.count("ssl")) << helpRun.out << helpRun.err;
        // When no line has decided it, the client shows ssl as on, so an unset value counts as
        // true here.
        const bool ssl = ours.ssl.value_or(true);
        EXPECT_EQ(values.at("ssl"), ssl ? "TRUE" : "FALSE");
        EXPECT_EQ(values.at("ssl-verify-server-cert"), ours.verifyServerCert ? "TRUE" : "FALSE");
        // The client shows 0 for a port that was not set, and so the comparison uses 0 for ours.
        // The timeout below is treated alike.
        EXPECT_EQ(values.at("port"), std::to_string(ours.port.value_or(0)));
        EXPECT_EQ(values.at("connect-timeout"), std::to_string(ours.connectTimeout.value_or(0)));
        EXPECT_EQ(values.at("socket"), ours.socket.value_or(""));
        // Compared only while TLS is on: after skip-ssl we hold no CA path even if the file named
        // one, so there the client's listing need not agree with ours.
        if (ssl) {
            EXPECT_EQ(values.at("ssl-ca"), ours.sslCa);
            EXPECT_EQ(values.at("ssl-capath"), ours.sslCapath);
            EXPECT_EQ(values.at("ssl-cert"), ours.sslCert);
            EXPECT_EQ(values.at("ssl-key"), ours.sslKey);
            EXPECT_EQ(values.at("ssl-cipher"), ours.sslCipher);
            EXPECT_EQ(values.at("ssl-crl"), ours.sslCrl);
            EXPECT_EQ(values.at("ssl-crlpath"), ours.sslCrlpath);
            EXPECT_EQ(values.at("tls-version"), ours.tlsVersion);
        }
    }
}

} // namespace
