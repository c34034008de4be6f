// The class against servers reached over TCP: the test command's server with
// TLS (certificates of its own CA), one without TLS, a listener of the test's
// own that never answers, rogue servers and proxies of the test's own
// (tcp_peers.h), and lists of them. Each test names the one option
// file the driver reads (KIVSQL_OPTION_FILE), so that nothing of the user's
// own option files counts.
#include "kivsql/process_language.h"
#include "kivsql/sql.h"
#include "sqltab/sqltab.h"
#include "support/loopback.h"
#include "support/test_db.h"
#include "tcp_peers.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <string>

using kiv::SQL;
using kivtest::TestServer;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string tlsServer() { return "127.0.0.1:" + environment("KIVTEST_TLS_PORT"); }
std::string plainServer() { return "127.0.0.1:" + environment("KIVTEST_PLAIN_PORT"); }

// A TCP port on 127.0.0.1 that accepts connections (the kernel completes
// them) and never says a word.
class SilentListener {
public:
    SilentListener() { fd_ = kivtest::listenOnLoopback(port_); }
    ~SilentListener() { ::close(fd_); }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    unsigned port_ = 0;
};

// A port on 127.0.0.1 where nothing listens: bound, then closed again.
std::string closedPort()
{
    unsigned port = 0;
    ::close(kivtest::listenOnLoopback(port));
    return "127.0.0.1:" + std::to_string(port);
}

class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(environment("KIVTEST_TLS_PORT").empty()) << "scripts/test.sh starts the TCP servers";
        ASSERT_FALSE(environment("KIVTEST_PLAIN_PORT").empty());
        optionFile_ = fs::current_path() / "options.cnf";
        useOptions("");
    }
    void TearDown() override
    {
        for (SQL& sql : objects_)
            sql.Destroy();
        ::setenv("KIVSQL_OPTION_FILE", "", 1);
        SQL::SetWaitLimit(std::chrono::seconds(30));
    }

    // The option file the driver reads, holding a [client] group with these lines.
    void useOptions(const std::string& clientLines, const std::string& moreGroups = "")
    {
        std::ofstream(optionFile_, std::ios::trunc) << "[client]\n" << clientLines << moreGroups;
        ::setenv("KIVSQL_OPTION_FILE", optionFile_.c_str(), 1);
    }

    SQL& connect(const std::string& server, bool expected = true)
    {
        SQL& sql = objects_.emplace_back();
        sql.New();
        sql.lShowMsgs = false;
        const bool connected = sql.Connect(server, TestServer::user(), TestServer::password(), TestServer::database());
        EXPECT_EQ(connected, expected) << server << ": " << sql.cErrorDetail();
        return sql;
    }

    // One value the server gives for a query of one row.
    static std::string scalar(SQL& sql, const std::string& query, std::size_t column = 0)
    {
        if (!sql.Select(query, "answer")) {
            ADD_FAILURE() << query << ": " << sql.cErrorDesc();
            return "(failed)";
        }
        const kiv::WorkArea* area = sql.Area("answer");
        std::string value = area && area->rowCount() > 0 ? std::string(area->fieldText(column)) : "(no row)";
        sql.CloseAreas();
        return value;
    }
    static std::string cipher(SQL& sql) { return scalar(sql, "SHOW SESSION STATUS LIKE 'Ssl_cipher'", 1); }

    std::list<SQL> objects_;
    fs::path optionFile_;
};

TEST_F(RemoteServerTest, TcpIsEncryptedWheneverTheServerOffersTls)
{
    SQL& tls = connect(tlsServer());
    EXPECT_NE(cipher(tls), "") << "no option file asked for it";
    EXPECT_EQ(scalar(tls, "SELECT @@port"), environment("KIVTEST_TLS_PORT"));
    // "localhost" with a port is TCP to that port, not the local socket.
    SQL& byName = connect("localhost:" + environment("KIVTEST_TLS_PORT"));
    EXPECT_EQ(scalar(byName, "SELECT @@port"), environment("KIVTEST_TLS_PORT"));
    EXPECT_NE(cipher(byName), "");

    SQL& plain = connect(plainServer());
    EXPECT_EQ(cipher(plain), "") << "a server without TLS is still used when nothing asks for TLS";
    useOptions("skip-ssl\n");
    EXPECT_EQ(cipher(connect(tlsServer())), "") << "skip-ssl turns it off";
}

// A server without TLS, a rogue server that offers none, and a proxy that
// takes the offer out of the real server's greeting: where the option files
// ask for TLS, the client answers none of them, so that not even the user
// name leaves, and no session is left for a proxy to use.
TEST_F(RemoteServerTest, NothingOfTheLoginGoesWhereTlsIsAskedForAndNotOffered)
{
    const std::string ca = environment("KIVTEST_CA");
    const std::string asks[] = {"ssl\n", "ssl-ca=" + ca + "\n", "ssl-verify-server-cert\nssl-ca=" + ca + "\n"};
    for (const std::string& lines : asks) {
        SCOPED_TRACE(lines);
        useOptions(lines);
        kivtest::RogueServer rogue(false);
        kivtest::ServerProxy stripping(std::stoul(environment("KIVTEST_TLS_PORT")), 0, false);
        for (const std::string& server : {plainServer(), rogue.server(), stripping.server()}) {
            SCOPED_TRACE(server);
            SQL& sql = connect(server, false);
            EXPECT_EQ(sql.cErrorDesc(), "Connection Error!");
            EXPECT_NE(sql.cErrorDetail().find("offers no TLS"), std::string::npos) << sql.cErrorDetail();
            EXPECT_EQ(sql.nErrorNumber(), 2026u) << "the client library's TLS error";
            // Nothing can be sent on it: the object has no connection.
            EXPECT_FALSE(sql.Exec("SELECT 1"));
        }
        ASSERT_EQ(rogue.connections(), 1u);
        EXPECT_EQ(rogue.received(0), "");
        ASSERT_EQ(stripping.connections(), 1u);
        EXPECT_EQ(stripping.received(0), "") << "relayed to the server, which would have logged the user in";
    }
}

// Without TLS a server may still ask to switch to a login that sends the
// password as it is (or encrypted with a key the server itself hands out).
TEST_F(RemoteServerTest, WithoutTlsNoLoginThatSendsThePasswordItselfIsAllowed)
{
    for (const char* login : {"mysql_clear_password", "dialog", "sha256_password", "caching_sha2_password"}) {
        SCOPED_TRACE(login);
        kivtest::RogueServer rogue(false, login);
        SQL& sql = connect(rogue.server(), false);
        EXPECT_EQ(sql.cErrorDesc(), "Connection Error!");
        EXPECT_EQ(sql.nErrorNumber(), 5010u) << sql.cErrorDetail();
        EXPECT_NE(sql.cErrorDetail().find("sends the password itself"), std::string::npos) << sql.cErrorDetail();
        ASSERT_EQ(rogue.connections(), 1u);
        const std::string sent = rogue.received(0);
        EXPECT_NE(sent.find(TestServer::user()), std::string::npos) << "the login (with a scramble) did go out";
        EXPECT_EQ(sent.find(TestServer::password()), std::string::npos) << "the password itself went out";
    }
}

// The second connection that stops a statement after the wait limit is held
// to the same checks: a path that takes the TLS offer out of its greeting
// gets nothing of it, and the user learns that the statement may still run.
TEST_F(RemoteServerTest, TheConnectionThatStopsAStatementIsRefusedWithoutTlsToo)
{
    useOptions("ssl-ca=" + environment("KIVTEST_CA") + "\n");
    kivtest::ServerProxy proxy(std::stoul(environment("KIVTEST_TLS_PORT")), 1, false);
    SQL& sql = connect(proxy.server());
    EXPECT_NE(cipher(sql), "");
    SQL::SetWaitLimit(std::chrono::milliseconds(1500));
    EXPECT_FALSE(sql.Exec("SELECT SLEEP(20) AS kiv_stripped_stop"));
    EXPECT_NE(sql.cErrorDesc().find("could not be cancelled"), std::string::npos) << sql.cErrorDesc();
    ASSERT_EQ(proxy.connections(), 2u);
    EXPECT_EQ(proxy.received(1), "");

    // The statement is stopped here instead, so that it leaves nothing behind.
    SQL::SetWaitLimit(std::chrono::seconds(30));
    SQL& direct = connect(tlsServer());
    const std::string id = scalar(direct, "SELECT IFNULL(MAX(ID), 0) FROM information_schema.PROCESSLIST WHERE INFO "
                                          "LIKE '%kiv_stripped_stop%' AND INFO NOT LIKE '%PROCESSLIST%'");
    EXPECT_NE(id, "0") << "the statement was running: it could not be stopped";
    if (id != "0") {
        EXPECT_TRUE(direct.Exec("KILL QUERY " + id)) << direct.cErrorDesc();
    }
}

// The TLS handshake runs inside the client library; a server (or a path)
// that lets it trickle must not hold the program beyond its connect timeout.
TEST_F(RemoteServerTest, ATlsHandshakeThatTricklesEndsWithinTheConnectTimeoutWhileTheWindowsRepaint)
{
    useOptions("connect-timeout=2\nssl-ca=" + environment("KIVTEST_CA") + "\n");
    kivtest::ServerProxy trickle(std::stoul(environment("KIVTEST_TLS_PORT")), -1, true);
    bool timerRan = false;
    QTimer::singleShot(700, [&] { timerRan = true; });
    const Clock::time_point start = Clock::now();
    SQL& sql = connect(trickle.server(), false);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(took, 1.8);
    EXPECT_LT(took, 4.0);
    EXPECT_EQ(sql.cErrorDesc(), "Connection Error!");
    EXPECT_NE(sql.cErrorDetail().find("within 2 s"), std::string::npos) << sql.cErrorDetail();
    EXPECT_TRUE(timerRan) << "the windows were not served while the program waited";
}

// Every text of a connection or a wait is in the process language alone,
// and its seconds are written the language's way.
TEST_F(RemoteServerTest, EachTextSpeaksOneLanguageAndWritesSecondsItsWay)
{
    struct Case {
        const char* language;
        const char* connectWait;
        const char* statementWait;
        const char* certificate;
        const char* foreign; // of our own words; the client library's reason stays as it wrote it
    };
    const Case cases[] = {
        {"EN", "No answer from the server within 1.5 s",
         "did not answer within 1.5 s; the statement was stopped on the server",
         "(the MySQL option files ask for a certificate signed by the CA in ", "piden"},
        {"ES", "El servidor no ha respondido en 1,5 s",
         "no ha respondido en 1,5 s; se ha detenido la sentencia en el servidor",
         "(los ficheros de opciones de MySQL piden un certificado firmado por la CA de ", "ask for"},
        {"DE", "Keine Antwort vom Server innerhalb von 1,5 s",
         "nicht innerhalb von 1,5 s geantwortet; die Anweisung wurde auf dem Server gestoppt",
         "(die MySQL-Optionsdateien verlangen ein Zertifikat, das von der CA in ", "ask for"},
    };
    const std::string saved = kiv::processLanguage();
    SilentListener silent;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.language);
        kiv::setProcessLanguage(test.language);
        SQL::SetWaitLimit(std::chrono::milliseconds(1500));
        useOptions("");
        EXPECT_NE(connect(silent.server(), false).cErrorDetail().find(test.connectWait), std::string::npos)
            << objects_.back().cErrorDetail();
        SQL& waiting = connect(plainServer());
        EXPECT_FALSE(waiting.Exec("SELECT SLEEP(20)"));
        EXPECT_NE(waiting.cErrorDesc().find(test.statementWait), std::string::npos) << waiting.cErrorDesc();
        SQL::SetWaitLimit(std::chrono::seconds(30));
        useOptions("ssl-ca=" + environment("KIVTEST_OTHER_CA") + "\n");
        const std::string detail = connect(tlsServer(), false).cErrorDetail();
        EXPECT_NE(detail.find(test.certificate), std::string::npos) << detail;
        EXPECT_EQ(detail.find(test.foreign), std::string::npos) << detail;
    }
    kiv::setProcessLanguage(saved);
}

// A limit longer than any wait means "wait as long as it takes", not
// "give up at once" (the deadline overflowed the clock).
TEST_F(RemoteServerTest, AVeryLongWaitLimitWaits)
{
    for (const std::chrono::milliseconds limit :
         {std::chrono::milliseconds::max(), std::chrono::milliseconds(std::chrono::hours(24 * 3650))}) {
        SQL::SetWaitLimit(limit);
        SQL& sql = connect(plainServer());
        EXPECT_TRUE(sql.Exec("SELECT SLEEP(0.3)")) << sql.cErrorDesc();
    }
}

TEST_F(RemoteServerTest, CertificatesAreCheckedAsTheOptionFilesAsk)
{
    const std::string ca = environment("KIVTEST_CA");
    const std::string otherCa = environment("KIVTEST_OTHER_CA");
    const std::string port = environment("KIVTEST_TLS_PORT");
    struct Case {
        std::string lines;
        std::string server;
        bool accepted;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"ssl-verify-server-cert\nssl-ca=" + ca + "\n", "127.0.0.1:" + port, true, ""},
        {"ssl-verify-server-cert\nssl-ca=" + ca + "\n", "localhost:" + port, true, ""},
        // Signed by another CA: refused whether or not the host name is checked.
        {"ssl-verify-server-cert\nssl-ca=" + otherCa + "\n", "127.0.0.1:" + port, false, "signed by the CA in"},
        {"ssl-ca=" + otherCa + "\n", "127.0.0.1:" + port, false, "signed by the CA in"},
        // The system's CAs did not sign the test's certificate.
        {"ssl-verify-server-cert\n", "127.0.0.1:" + port, false, "a CA this system trusts"},
        // The right CA, but "127.1" (the same address) is not a name the
        // certificate was issued for.
        {"ssl-verify-server-cert\nssl-ca=" + ca + "\n", "127.1:" + port, false, "issued for \"127.1\""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines + " to " + test.server);
        useOptions(test.lines);
        SQL& sql = connect(test.server, test.accepted);
        if (test.accepted) {
            EXPECT_NE(cipher(sql), "");
        } else {
            EXPECT_EQ(sql.nErrorNumber(), 2026u);
            EXPECT_NE(sql.cErrorDetail().find("TLS"), std::string::npos) << sql.cErrorDetail();
            EXPECT_NE(sql.cErrorDetail().find(test.reasonPart), std::string::npos) << sql.cErrorDetail();
        }
    }
}

// A kept connection was verified against the files as they were at its
// login. Once a file it trusted is another file, or the same file with
// other content, the next connect has the outcome of a new login against the
// files as they are now, side by side with one.
TEST_F(RemoteServerTest, AKeptConnectionFitsOnlyWhileTheFilesItTrustedAreUnchanged)
{
    const std::string ca = environment("KIVTEST_CA");
    const std::string otherCa = environment("KIVTEST_OTHER_CA");
    const fs::path trusted = fs::current_path() / "trusted-ca.pem";
    const auto content = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool accepted; // by a new login after the change
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"the CA file's content replaced by another CA's, in place",
         [&] { std::ofstream(trusted, std::ios::binary | std::ios::trunc) << content(otherCa); }, false},
        {"the CA file replaced by another CA's, its modification time set back",
         [&] {
             struct stat before {};
             ASSERT_EQ(::stat(trusted.c_str(), &before), 0);
             const fs::path next = trusted.string() + ".next";
             std::ofstream(next, std::ios::binary) << content(otherCa);
             fs::rename(next, trusted);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, trusted.c_str(), times, 0), 0);
         },
         false},
        {"the CA file's name now a link to another CA's file",
         [&] {
             fs::remove(trusted);
             fs::create_symlink(otherCa, trusted);
         },
         false},
    };
    struct Outcome {
        bool accepted = false;
        unsigned errorNumber = 0;
        std::string connectionId;
    };
    const auto outcome = [&](SQL& sql) {
        sql.New();
        sql.lShowMsgs = false;
        Outcome result;
        result.accepted = sql.Connect(tlsServer(), TestServer::user(), TestServer::password(), TestServer::database());
        result.errorNumber = sql.nErrorNumber();
        if (result.accepted)
            result.connectionId = scalar(sql, "SELECT CONNECTION_ID()");
        sql.Destroy();
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(trusted);
        std::ofstream(trusted, std::ios::binary) << content(ca);
        useOptions("ssl-verify-server-cert\nssl-ca=" + trusted.string() + "\n");
        kiv::sqltab::closeIdleConnections();
        const Outcome first = outcome(objects_.emplace_back());
        ASSERT_TRUE(first.accepted);
        c.change();
        const Outcome kept = outcome(objects_.emplace_back());
        kiv::sqltab::closeIdleConnections();
        const Outcome fresh = outcome(objects_.emplace_back());
        EXPECT_EQ(fresh.accepted, c.accepted);
        EXPECT_EQ(kept.accepted, fresh.accepted);
        EXPECT_EQ(kept.errorNumber, fresh.errorNumber);
        EXPECT_EQ(kept.connectionId == first.connectionId, c.accepted) << "taken again only when nothing changed";
    }
    kiv::sqltab::closeIdleConnections();
}

// The path to the server goes silent (a proxy stops relaying without
// closing anything) while connections are kept on it. The next object fails
// as a new login does, within the same connect timeout however many are
// kept, and sends nothing: once the path carries bytes again, no statement
// of it turns up. Closing a connection on the silent path waits for nothing.
TEST_F(RemoteServerTest, AKeptConnectionOnAPathThatWentSilentFailsAsANewLoginWithinItsBound)
{
    using std::chrono::milliseconds;
    const unsigned plainPort = static_cast<unsigned>(std::stoul(environment("KIVTEST_PLAIN_PORT")));
    constexpr auto kTimeout = std::chrono::seconds(2);
    // Beyond the connect timeout, the caller's grace and a repaint.
    constexpr auto kBound = kTimeout + milliseconds(600);
    struct Outcome {
        bool connected = false;
        unsigned errorNumber = 0;
        std::string detail;
        milliseconds took{0};
    };
    const auto connectThrough = [&](kivtest::ServerProxy& proxy, SQL& sql) {
        sql.New();
        sql.lShowMsgs = false;
        Outcome result;
        const auto start = Clock::now();
        result.connected =
            sql.Connect(proxy.server(), TestServer::user(), TestServer::password(), TestServer::database());
        result.took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        result.errorNumber = sql.nErrorNumber();
        result.detail = sql.cErrorDetail();
        return result;
    };
    for (const int kept : {1, 3}) {
        SCOPED_TRACE(std::to_string(kept) + " kept on the path");
        useOptions("connect-timeout=" + std::to_string(kTimeout.count()) + "\n");
        kiv::sqltab::closeIdleConnections();
        kivtest::ServerProxy proxy(plainPort, -1, false);
        std::vector<SQL*> first;
        for (int i = 0; i < kept; ++i) {
            SQL& sql = connect(proxy.server());
            first.push_back(&sql);
        }
        ASSERT_TRUE(first.front()->Exec("CREATE TABLE IF NOT EXISTS silent_items (code INT)"));
        ASSERT_TRUE(first.front()->Exec("DELETE FROM silent_items"));
        proxy.hold(true);
        for (SQL* sql : first) {
            const auto start = Clock::now();
            sql->Destroy();
            EXPECT_LT(Clock::now() - start, milliseconds(500)) << "closing waited on the silent path";
        }

        SQL& next = objects_.emplace_back();
        const Outcome fromKept = connectThrough(proxy, next);
        if (fromKept.connected)
            next.Exec("INSERT INTO silent_items VALUES (1)");
        kiv::sqltab::closeIdleConnections();
        SQL& fresh = objects_.emplace_back();
        const Outcome fromNewLogin = connectThrough(proxy, fresh);

        EXPECT_FALSE(fromNewLogin.connected);
        EXPECT_EQ(fromKept.connected, fromNewLogin.connected);
        EXPECT_EQ(fromKept.errorNumber, fromNewLogin.errorNumber);
        // The new login may add the client library's words on where it was
        // cut off.
        EXPECT_EQ(fromKept.detail, fromNewLogin.detail.substr(0, fromKept.detail.size()));
        EXPECT_NE(fromKept.detail, "");
        EXPECT_LT(fromKept.took, kBound);
        EXPECT_LT(fromNewLogin.took, kBound);

        proxy.hold(false);
        SQL& after = connect(proxy.server());
        // The path carries the held bytes first; a statement held on it would
        // be in by the time this one is answered.
        EXPECT_EQ(scalar(after, "SELECT COUNT(*) FROM silent_items"), "0") << "a statement went out on the silent path";
        EXPECT_TRUE(after.Exec("DROP TABLE silent_items"));
        after.Destroy();
        kiv::sqltab::closeIdleConnections();
    }
}

TEST_F(RemoteServerTest, TheOptionFilesGiveWhatTheSettingsDoNotSay)
{
    const std::string tlsPort = environment("KIVTEST_TLS_PORT");
    const std::string plainPort = environment("KIVTEST_PLAIN_PORT");
    // The port for a host without one; the program's own group after [client].
    useOptions("port=" + tlsPort + "\n");
    EXPECT_EQ(scalar(connect("127.0.0.1"), "SELECT @@port"), tlsPort);
    useOptions("port=" + tlsPort + "\n",
               "[" + std::string(program_invocation_short_name) + "]\nport=" + plainPort + "\n");
    EXPECT_EQ(scalar(connect("127.0.0.1"), "SELECT @@port"), plainPort);
    // A port in the setting wins over the files'.
    EXPECT_EQ(scalar(connect("127.0.0.1:" + tlsPort), "SELECT @@port"), tlsPort);

    // Host, user, password and database are the settings', and the
    // character set stays utf8mb4, whatever the files say.
    useOptions("port=" + plainPort
               + "\nhost=192.0.2.1\nuser=nobody\npassword=wrong\ndatabase=mysql\n"
                 "default-character-set=latin1\n");
    SQL& sql = connect("127.0.0.1:" + tlsPort);
    EXPECT_EQ(scalar(sql, "SELECT @@port"), tlsPort);
    EXPECT_EQ(scalar(sql, "SELECT DATABASE()"), TestServer::database());
    EXPECT_EQ(scalar(sql, "SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1)"), TestServer::user());
    EXPECT_EQ(scalar(sql, "SELECT @@character_set_client"), "utf8mb4");
    EXPECT_EQ(scalar(sql, "SELECT @@character_set_results"), "utf8mb4");
}

TEST_F(RemoteServerTest, ASilentServerFailsWithinTheConnectTimeout)
{
    SilentListener silent;
    struct Case {
        std::string lines;
        double seconds;
    };
    const Case cases[] = {{"connect-timeout=2\n", 2}, {"", 10}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines.empty() ? "the default" : test.lines);
        useOptions(test.lines);
        const Clock::time_point start = Clock::now();
        SQL& sql = connect(silent.server(), false);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_GE(took, test.seconds - 0.2);
        EXPECT_LT(took, test.seconds + 3);
        EXPECT_EQ(sql.cErrorDesc(), "Connection Error!");
        EXPECT_NE(sql.nErrorNumber(), 0u);
        EXPECT_NE(sql.cErrorDetail().find("within " + std::to_string(static_cast<int>(test.seconds)) + " s"),
                  std::string::npos)
            << sql.cErrorDetail();
    }
}

TEST_F(RemoteServerTest, AListIsTriedInOrderAndEveryFailureIsNamed)
{
    SilentListener silent;
    const std::string closed = closedPort();
    useOptions("connect-timeout=1\n");
    SQL& second = connect(closed + "," + silent.server() + "," + plainServer() + "," + tlsServer());
    EXPECT_EQ(scalar(second, "SELECT @@port"), environment("KIVTEST_PLAIN_PORT")) << "the first that accepts";

    SQL& none = connect(closed + ", " + silent.server(), false);
    EXPECT_EQ(none.cErrorDesc(), "Connection Error!");
    const std::string& detail = none.cErrorDetail();
    const std::size_t first = detail.find(closed + ": ");
    const std::size_t next = detail.find("\n" + silent.server() + ": No answer from the server within 1 s");
    EXPECT_EQ(first, 0u) << detail;
    EXPECT_NE(next, std::string::npos) << detail;
    EXPECT_NE(detail.find("Can't connect"), std::string::npos) << detail;
}

TEST_F(RemoteServerTest, ASettingThatCannotBeUsedIsRefusedAtOnce)
{
    const std::string settings[] = {"127.0.0.1:0", "127.0.0.1:port", "[::1", "a,,b", "127.0.0.1:70000"};
    for (const std::string& setting : settings) {
        SCOPED_TRACE(setting);
        const Clock::time_point start = Clock::now();
        SQL& sql = connect(setting, false);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "nothing was tried";
        EXPECT_EQ(sql.cErrorDesc(), "Connection Error!");
        EXPECT_NE(sql.cErrorDetail(), "");
    }
    useOptions("port=none\n");
    SQL& sql = connect(plainServer(), false);
    EXPECT_NE(sql.cErrorDetail().find("options.cnf, line 2: port"), std::string::npos) << sql.cErrorDetail();
}

TEST_F(RemoteServerTest, AStatementThatRunsTooLongIsStoppedOverTheSameTlsRoute)
{
    // The second connection that stops the statement goes the same way as
    // the first: TCP to the same port, with TLS.
    useOptions("ssl-verify-server-cert\nssl-ca=" + environment("KIVTEST_CA") + "\n");
    SQL& sql = connect(tlsServer());
    SQL::SetWaitLimit(std::chrono::milliseconds(1500));
    EXPECT_FALSE(sql.Exec("SELECT SLEEP(20) AS kiv_remote_wait"));
    EXPECT_NE(sql.cErrorDesc().find("1.5 s; the statement was stopped on the server"), std::string::npos)
        << sql.cErrorDesc();
    SQL::SetWaitLimit(std::chrono::seconds(30));
    SQL& other = connect(tlsServer());
    EXPECT_EQ(scalar(other, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '%kiv_remote_wait%' "
                            "AND INFO NOT LIKE '%PROCESSLIST%'"),
              "0");
}

} // namespace
