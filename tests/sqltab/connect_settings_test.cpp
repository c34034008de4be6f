// How the driver reads the server setting and the user's option files; no
// server is needed for these.
#include "sqltab/option_files.h"
#include "sqltab/server_list.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sqltab = kiv::sqltab;
namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string host;
    unsigned port;
};

struct ListCase {
    const char* setting;
    std::vector<Entry> entries; // empty: refused
    const char* errorPart = "";
};

std::string describe(const sqltab::ServerList& list)
{
    if (!list.error.empty())
        return "error: " + list.error;
    std::string text;
    for (const sqltab::ServerEntry& entry : list.entries)
        text += "[" + entry.host + "|" + std::to_string(entry.port) + "]";
    return text;
}

std::string describe(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& entry : entries)
        text += "[" + entry.host + "|" + std::to_string(entry.port) + "]";
    return text;
}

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
        if (test.entries.empty()) {
            EXPECT_TRUE(list.entries.empty()) << describe(list);
            EXPECT_NE(list.error.find(test.errorPart), std::string::npos) << list.error;
        } else {
            EXPECT_EQ(describe(list), describe(test.entries));
        }
    }
}

// A private directory with option files, and the process environment set so
// that only the files the test names are read.
class OptionFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("kiv-options-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        saved_ = std::getenv("KIVSQL_OPTION_FILE") ? std::optional<std::string>(std::getenv("KIVSQL_OPTION_FILE"))
                                                   : std::nullopt;
    }
    void TearDown() override
    {
        if (saved_)
            ::setenv("KIVSQL_OPTION_FILE", saved_->c_str(), 1);
        else
            ::unsetenv("KIVSQL_OPTION_FILE");
        fs::remove_all(dir_);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    sqltab::ClientOptions readOnly(const std::string& path)
    {
        ::setenv("KIVSQL_OPTION_FILE", path.c_str(), 1);
        return sqltab::readOptionFiles({"client", "client-server", "client-mariadb", "kivsqltest"});
    }

    fs::path dir_;
    std::optional<std::string> saved_;
};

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
    EXPECT_EQ(options.socket, "/run/with space.sock");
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
    EXPECT_FALSE(options.port);
    EXPECT_FALSE(options.socket);
    EXPECT_FALSE(options.asksForTls());
}

TEST_F(OptionFilesTest, TlsSwitchesAreReadLikeTheCommandLineClientReadsThem)
{
    struct Case {
        const char* lines;
        bool asksForTls;
        bool verify;
        std::optional<bool> ssl;
    };
    const Case cases[] = {
        {"ssl\n", true, false, true},
        {"ssl=1\n", true, false, true},
        {"ssl = ON\n", true, false, true},
        {"ssl=0\n", false, false, false},
        {"skip-ssl\n", false, false, false},
        {"ssl\nskip_ssl\n", false, false, false},
        {"disable-ssl\n", false, false, false},
        {"enable-ssl\n", true, false, true},
        {"loose-ssl\n", true, false, true},
        // Written without a value it is on, as for the command-line client.
        {"ssl-verify-server-cert\n", true, true, std::nullopt},
        {"ssl_verify_server_cert = TRUE\n", true, true, std::nullopt},
        {"ssl-verify-server-cert=off\n", false, false, std::nullopt},
        {"ssl-ca=/etc/ca.pem\n", true, false, std::nullopt},
        {"ssl-cert=/c.pem\nssl-key=/k.pem\n", true, false, std::nullopt},
        {"ssl-cipher=ECDHE-RSA-AES256-GCM-SHA384\n", true, false, std::nullopt},
        {"tls-version=TLSv1.3\n", false, false, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines);
        const sqltab::ClientOptions options = readOnly(write("my.cnf", std::string("[client]\n") + test.lines));
        EXPECT_EQ(options.error, "");
        EXPECT_EQ(options.asksForTls(), test.asksForTls);
        EXPECT_EQ(options.verifyServerCert, test.verify);
        EXPECT_EQ(options.ssl, test.ssl);
    }
}

TEST_F(OptionFilesTest, IncludesAreFollowedInPlace)
{
    write("conf.d/20-second.cnf", "[client]\nport = 2000\n");
    write("conf.d/10-first.cnf", "[client]\nport = 1000\nssl-ca = /first/ca.pem\n");
    write("conf.d/ignored.txt", "[client]\nport = 9999\n");
    write("extra.cnf", "[client]\nsocket = /run/extra.sock\n");
    const sqltab::ClientOptions options = readOnly(write("my.cnf", "[client]\n"
                                                                   "port = 1\n"
                                                                   "!includedir "
                                                                       + (dir_ / "conf.d").string()
                                                                       + "\n"
                                                                         "!include extra.cnf\n"
                                                                         "[client]\n"
                                                                         "ssl-ca = /last/ca.pem\n"));
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.port, 2000u) << "the directory's files by name, .cnf only";
    EXPECT_EQ(options.socket, "/run/extra.sock") << "a relative include is found beside the file";
    EXPECT_EQ(options.sslCa, "/last/ca.pem");
}

TEST_F(OptionFilesTest, AnIncludeOfItselfEndsWithAnError)
{
    const std::string path = dir_.string() + "/loop.cnf";
    write("loop.cnf", "[client]\n!include " + path + "\n");
    EXPECT_NE(readOnly(path).error.find("nest too deeply"), std::string::npos);
}

TEST_F(OptionFilesTest, ValuesThatCannotBeUsedAreErrorsThatNameTheLine)
{
    struct Case {
        const char* lines;
        const char* errorPart;
    };
    const Case cases[] = {
        {"port = abc\n", "line 3: port"},
        {"port = 0\n", "line 3: port"},
        {"port = 70000\n", "line 3: port"},
        {"port\n", "line 3: port"},
        {"connect-timeout = soon\n", "line 3: connect-timeout"},
        {"connect-timeout = -1\n", "line 3: connect-timeout"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines);
        const std::string path = write("bad.cnf", std::string("# bad\n[client]\n") + test.lines);
        const sqltab::ClientOptions options = readOnly(path);
        EXPECT_NE(options.error.find(path + ", " + test.errorPart), std::string::npos) << options.error;
    }
}

TEST_F(OptionFilesTest, AnEmptyChoiceReadsNothingAndAMissingFileIsAnError)
{
    ::setenv("KIVSQL_OPTION_FILE", "", 1);
    const sqltab::ClientOptions none = sqltab::readOptionFiles({"client"});
    EXPECT_EQ(none.error, "");
    EXPECT_FALSE(none.port);
    EXPECT_NE(readOnly((dir_ / "missing.cnf").string()).error.find("cannot be read"), std::string::npos);
}

TEST_F(OptionFilesTest, WithoutAChoiceTheHomeFileIsReadLast)
{
    // /etc's files are read too; the home file comes after them and wins.
    ::unsetenv("KIVSQL_OPTION_FILE");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    write("home/.my.cnf", "[client]\nport = 4321\nssl-verify-server-cert\n");
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    const sqltab::ClientOptions options = sqltab::readOptionFiles({"client"});
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(options.port, 4321u);
    EXPECT_TRUE(options.verifyServerCert);
}

} // namespace
