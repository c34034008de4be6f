/*
 * Runs the database driver's free functions against a live test server: connecting, executing
 * statements, opening queries into work areas, moving through their rows and stopping a long read.
 * The driver keeps the current connection, the open areas, the error record and the wait limit for
 * the whole process, so the fixture cleans up after each test, areas before connections. A
 * separate administrative connection prepares tables and checks what the server really holds.
 * Tests that need a name server which stays silent fork a child and get its findings back as text
 * through a pipe. The global allocation operators are replaced so that the last test can count.
 */
#include "sqltab/sqltab.h"

#include "kivsql/process_language.h"
#include "sqltab/bounded_wait.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <mysqld_error.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

using namespace std::string_literals;
namespace sqltab = kiv::sqltab;
using kivtest::AdminConnection;
using kivtest::TestServer;

// Every allocation of the test program goes through here, so that a test can
// tell a driver that reads the stored rows in place from one that copies fields.
namespace {
// Atomic because operator new can be called on any thread. It is initialised at compile time, so
// allocations made before main are counted correctly too.
std::atomic<std::size_t> allocationCount{0};
}

// Replaces the operator for the whole program. The default array form forwards to this one, so
// containers and arrays are counted alike; memory that a C library takes straight from malloc is
// not.
void* operator new(std::size_t size)
{
    // Relaxed order is enough: the number alone matters, and no other data is handed between
    // threads through it.
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // nothing asks for one byte.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
// The blocks come from malloc, so both forms of delete must give them to free. The sized form is
// replaced as well because the compiler may choose it.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// A value with its kind and every digit and decimal, so that 1.5 and 1.50 differ.
std::string describe(const kiv::Value& value)
{
    // Has an overload for the alternatives of the variant. A new alternative that none of them
    // accepts stops the build at std::visit.
    struct Describer {
        std::string operator()(kiv::Absent) const { return "absent"; }
        std::string operator()(const std::string& text) const { return "text '" + text + "'"; }
        std::string operator()(const kiv::LongText& text) const { return "long text '" + text.text + "'"; }
        std::string operator()(const kiv::Decimal& number) const { return "number " + number.toText(); }
        std::string operator()(const kiv::Date& date) const
        {
            // The parts are not padded with zeros: 2024-03-05 becomes "date 2024-3-5", and the
            // empty date becomes "date 0-0-0".
            return "date " + std::to_string(date.year) + "-" + std::to_string(date.month) + "-"
                   + std::to_string(date.day);
        }
        // This kind keeps its text as it stands, so a TIME such as -838:59:59, which is no time of
        // day, can be compared as well.
        std::string operator()(const kiv::DateTime& dateTime) const { return "date-time '" + dateTime.text + "'"; }
        std::string operator()(bool logical) const { return logical ? "true" : "false"; }
        std::string operator()(const kiv::List&) const { return "list"; }
        std::string operator()(const kiv::ColumnMap&) const { return "map"; }
    };
    return std::visit(Describer{}, value.variant());
}

// Gives the same form as the server's HEX(): two upper-case digits a byte. The letter ñ, two bytes
// in UTF-8, becomes "C3B1".
std::string hexOf(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The bytes must be unsigned: where char is signed, 0xC3 would be negative and the shift would
    // index before the start of the digits.
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// The tests share one process and so one driver state. Many of them expect connection 1 or no
// current area at the start, which holds because the teardown of the test before has emptied both.
class SqltabTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Areas have to go first, because a connection refuses to be disconnected while one of its
        // areas is open.
        sqltab::closeAllAreas();
        // Disconnecting a number that is not open just returns false, so the loop need not know
        // which numbers the test used.
        for (int number = 1; number <= 16; ++number)
            sqltab::disconnect(number);
        // The language belongs to the process. Without this a test that ends in German would
        // change the descriptions the next one compares.
        kiv::setProcessLanguage("EN");
    }

    // Returns the new connection's number, which also becomes the current one, or 0 when the
    // connect failed.
    static int connectToServer(std::string_view password = TestServer::password())
    {
        return sqltab::connect("MYSQL", TestServer::server(), TestServer::user(), password, TestServer::database());
    }

    // The description of the error that the open raised; nothing when it opened.
    static std::optional<std::string> openError(std::string_view query, std::string_view alias, int connection = 0)
    {
        // An empty description is not the same as nothing: "DO 1" fails with the text "", while an
        // open that worked gives nullopt. Exceptions of other types pass through and fail the
        // test.
        try {
            sqltab::openQuery(query, alias, connection);
        } catch (const sqltab::OpenError& error) {
            return error.description();
        }
        return std::nullopt;
    }

    // Gives an AssertionResult instead of a bool, so that a failed ASSERT_TRUE prints the driver's
    // description.
    static ::testing::AssertionResult opens(std::string_view query, std::string_view alias, int connection = 0)
    {
        if (const auto error = openError(query, alias, connection))
            return ::testing::AssertionFailure() << "open failed: '" << *error << "'";
        return ::testing::AssertionSuccess();
    }

    // The server's id of a driver connection, read through a work area of it.
    static std::string sessionId(int connection)
    {
        // The new area becomes the current one and is closed again below, which leaves no area
        // current. A caller that relies on its current area must select it again or ask for the id
        // beforehand.
        sqltab::openQuery("SELECT CONNECTION_ID() AS id", "sqltab_session", connection);
        // The text is copied out while the area that holds the row is still open.
        const std::string id(sqltab::currentArea()->fieldText(0));
        sqltab::closeArea(sqltab::currentAreaNumber());
        return id;
    }

    // The server ends a session shortly after the client has closed it.
    bool sessionEnds(const std::string& id)
    {
        // Looks up to 50 times with 100 ms between, so it gives up after about five seconds.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id) == "0")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Looks once without waiting, since the session is expected to be there at this moment. Ids
    // are unique, so the count is 0 or 1.
    bool sessionAlive(const std::string& id)
    {
        return db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id) == "1";
    }

    // Works apart from the driver's connections, so its answers show what the server stored and
    // not what the driver remembers.
    AdminConnection db;
};

// One column of the test table. The literal is SQL text, put into the statement unchanged, while
// the two expected values have the form that describe() gives.
struct TypeCase {
    const char* column;
    const char* type;
    const char* literal;
    // A std::string and not a char pointer, because the BINARY and BLOB cases hold zero bytes that
    // would end a C string early.
    std::string value;
    std::string empty; // past the last row
};

// Past the last row a short text column gives blanks to its full width: 128 for CHAR(128), 3 for
// ENUM('a','bbb') after its longest member, 4 for SET('x','yy') after "x,yy". Long text is empty
// instead. A number keeps the decimals its column declares, so DECIMAL(16,2) gives 0.00, but a
// DOUBLE without declared decimals gives 0. Several literals sit at the edge of their type, such
// as the largest BIGINT UNSIGNED.
const TypeCase kTypeCases[] = {
    {"ch", "CHAR(128)", "'José ñ 😀'", "text 'José ñ 😀'", "text '" + std::string(128, ' ') + "'"},
    {"vc", "VARCHAR(10)", "'ab  '", "text 'ab  '", "text '" + std::string(10, ' ') + "'"},
    {"en", "ENUM('a','bbb')", "'bbb'", "text 'bbb'", "text '   '"},
    {"st", "SET('x','yy')", "'x,yy'", "text 'x,yy'", "text '    '"},
    {"bn", "BINARY(4)", "'ab'", "text 'ab\0\0'"s, "text '    '"},
    {"tx", "TEXT", "'Grüße 🎉'", "long text 'Grüße 🎉'", "long text ''"},
    {"bl", "BLOB", "X'610062'", "long text 'a\0b'"s, "long text ''"},
    {"ti", "TINYINT", "-128", "number -128", "number 0"},
    {"iu", "INT UNSIGNED", "4294967295", "number 4294967295", "number 0"},
    {"bu", "BIGINT UNSIGNED", "18446744073709551615", "number 18446744073709551615", "number 0"},
    {"bi", "BIGINT", "-9223372036854775808", "number -9223372036854775808", "number 0"},
    {"yr", "YEAR", "2024", "number 2024", "number 0"},
    {"dm", "DECIMAL(16,2)", "99999999999999.99", "number 99999999999999.99", "number 0.00"},
    {"dn", "DECIMAL(16,2)", "-12.5", "number -12.50", "number 0.00"},
    {"db", "DOUBLE", "0.1", "number 0.1", "number 0"},
    {"de", "DOUBLE", "1e-5", "number 0.00001", "number 0"},
    {"ds", "DOUBLE", "1.5e-7", "number 0.00000015", "number 0"},
    {"df", "DOUBLE(10,2)", "2.5", "number 2.50", "number 0.00"},
    {"fl", "FLOAT", "0.1", "number 0.1", "number 0"},
    {"ff", "FLOAT(7,3)", "1.5", "number 1.500", "number 0.000"},
    {"dt", "DATE", "'2024-03-05'", "date 2024-3-5", "date 0-0-0"},
    {"dtm", "DATETIME", "'2024-03-05 10:20:30'", "date-time '2024-03-05 10:20:30'", "date-time ''"},
    {"ts", "TIMESTAMP NULL", "'2024-03-05 10:20:30'", "date-time '2024-03-05 10:20:30'", "date-time ''"},
    {"tm", "TIME", "'-838:59:59'", "date-time '-838:59:59'", "date-time ''"},
};

// Reads the same columns at three positions: row 1 holds the values, row 2 holds NULL everywhere
// but in its id, and the position after it holds no row at all.
TEST_F(SqltabTest, EachColumnTypeGivesItsKindNullAndEmptyValue)
{
    // One loop extends both statements, so the literals stay in the order of the columns. The
    // closing bracket is added where each statement is used.
    std::string create = "CREATE TABLE sqltab_types (id INT PRIMARY KEY";
    std::string insert = "INSERT INTO sqltab_types VALUES (1";
    for (const TypeCase& c : kTypeCases) {
        create += ", "s + c.column + " " + c.type;
        insert += ", "s + c.literal;
    }
    ASSERT_EQ(db.exec("DROP TABLE IF EXISTS sqltab_types"), 0u);
    ASSERT_EQ(db.exec(create + ")"), 0u);

    // The values travel through the driver's own connection both ways.
    ASSERT_NE(connectToServer(), 0);
    ASSERT_TRUE(sqltab::execute(insert + ")", 0)) << sqltab::lastErrorText();
    ASSERT_TRUE(sqltab::execute("INSERT INTO sqltab_types (id) VALUES (2)", 0)) << sqltab::lastErrorText();
    // The bytes are checked on the server through the other connection. A text converted wrongly
    // on the way in and back again on the way out would look right when read through the driver
    // alone.
    EXPECT_EQ(db.scalar("SELECT HEX(ch) FROM sqltab_types WHERE id = 1"), hexOf("José ñ 😀"));
    EXPECT_EQ(db.scalar("SELECT HEX(tx) FROM sqltab_types WHERE id = 1"), hexOf("Grüße 🎉"));

    ASSERT_TRUE(opens("SELECT * FROM sqltab_types ORDER BY id", "types"));
    sqltab::WorkArea& area = *sqltab::currentArea();
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(describe(area.field(c.column)), c.value);
    }
    area.skip();
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.type);
        // columnIndex is signed because it gives -1 for an unknown name. The names here come from
        // the table's own list, so the cast is sound.
        const auto index = static_cast<std::size_t>(area.columnIndex(c.column));
        EXPECT_EQ(describe(area.field(index)), "absent");
        EXPECT_TRUE(area.isNull(index));
        // A NULL reads as empty text, the same as a stored empty string, so isNull is what tells
        // them apart.
        EXPECT_EQ(area.fieldText(index), "");
    }
    area.skip();
    ASSERT_TRUE(area.eof());
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(describe(area.field(c.column)), c.empty);
        // The row just left was NULL in these columns. Past the end a field is not null but has
        // its column's empty value, so nothing of the last row may linger.
        EXPECT_FALSE(area.isNull(static_cast<std::size_t>(area.columnIndex(c.column))));
    }
}

TEST_F(SqltabTest, NumberBeyondDecimalRangeIsAnErrorNotAWrongValue)
{
    ASSERT_EQ(db.exec("DROP TABLE IF EXISTS sqltab_range"), 0u);
    ASSERT_EQ(db.exec("CREATE TABLE sqltab_range (d DOUBLE, f FLOAT)"), 0u);
    // Both numbers fit their columns, 3.4e38 being close to the largest FLOAT, but they are too
    // large for the driver's decimal number.
    ASSERT_EQ(db.exec("INSERT INTO sqltab_range VALUES (-1e300, 3.4e38)"), 0u);
    ASSERT_NE(connectToServer(), 0);
    ASSERT_TRUE(opens("SELECT d, f FROM sqltab_range", "range"));
    const sqltab::WorkArea& area = *sqltab::currentArea();
    EXPECT_THROW(area.field("d"), std::range_error);
    EXPECT_THROW(area.field("f"), std::range_error);
    // Reading the text involves no conversion to a number, so it still works where field() throws.
    EXPECT_EQ(area.fieldText(0), "-1e300");
}

TEST_F(SqltabTest, ColumnTypesWithoutAKindRefuseTheOpen)
{
    ASSERT_EQ(db.exec("DROP TABLE IF EXISTS sqltab_odd"), 0u);
    ASSERT_EQ(db.exec("CREATE TABLE sqltab_odd (b BIT(3), g POINT)"), 0u);
    ASSERT_EQ(db.exec("INSERT INTO sqltab_odd VALUES (b'101', POINT(1, 2))"), 0u);
    ASSERT_NE(connectToServer(), 0);
    // The second query starts with a column that is fine, which shows that later columns are
    // checked as well. A bare NULL has a column type of its own on the server and is refused too.
    for (const char* query : {"SELECT b FROM sqltab_odd", "SELECT 1 AS n, g FROM sqltab_odd", "SELECT NULL AS n"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(openError(query, "odd"), "Invalid field type");
        // A refused open must leave nothing behind, neither its alias nor a current area.
        EXPECT_EQ(sqltab::areaOfAlias("odd"), 0);
        EXPECT_EQ(sqltab::currentArea(), nullptr);
    }
}

TEST_F(SqltabTest, ConnectionsTakeTheLowestFreeNumberAndZeroMeansCurrent)
{
    EXPECT_EQ(connectToServer(), 1);
    // Written in lower case on purpose: the driver's name is accepted in either case.
    EXPECT_EQ(sqltab::connect("mysql", TestServer::server(), TestServer::user(), TestServer::password(),
                              TestServer::database()),
              2);
    EXPECT_EQ(connectToServer(), 3);
    EXPECT_EQ(sqltab::currentConnection(), 3);
    // The server's session ids prove which connection a statement really used; the driver's own
    // numbers could not show that 0 and 3 are the same one.
    EXPECT_EQ(sessionId(0), sessionId(3));
    EXPECT_NE(sessionId(0), sessionId(1));

    // Closing a connection that is not the current one leaves the current one in place. The next
    // connect then takes the gap at 2 instead of going on to 4, and becomes current.
    EXPECT_TRUE(sqltab::disconnect(2));
    EXPECT_FALSE(sqltab::isConnected(2));
    EXPECT_EQ(sqltab::currentConnection(), 3);
    EXPECT_EQ(connectToServer(), 2);
    EXPECT_EQ(sqltab::currentConnection(), 2);

    const std::string current = sessionId(2);
    // Closes connection 2, the current one, through the number 0.
    EXPECT_TRUE(sqltab::disconnect(0));
    // Kept open for the next connect of the same settings, until the idle
    // connections are closed.
    EXPECT_TRUE(sessionAlive(current));
    sqltab::closeIdleConnections();
    EXPECT_TRUE(sessionEnds(current));
    // The current place does not pass to connection 1 or 3, although both are still open. Calls
    // with 0 fail from here on, while calls that name connection 1 go on working.
    EXPECT_EQ(sqltab::currentConnection(), 0);
    EXPECT_FALSE(sqltab::isConnected(0));
    EXPECT_FALSE(sqltab::execute("SELECT 1", 0));
    EXPECT_EQ(openError("SELECT 1", "none"), "Not connected");
    EXPECT_FALSE(sqltab::disconnect(0));
    EXPECT_FALSE(sqltab::disconnect(2));
    EXPECT_TRUE(sqltab::isConnected(1));
    EXPECT_TRUE(sqltab::execute("SELECT 1", 1));

    // A driver name other than the known one gives 0 even with settings that would otherwise
    // connect.
    EXPECT_EQ(sqltab::connect("ODBC", TestServer::server(), TestServer::user(), TestServer::password(),
                              TestServer::database()),
              0);
}

TEST_F(SqltabTest, ConnectRecordsTheServersRefusalAndClearsTheRecord)
{
    EXPECT_EQ(connectToServer("wrong password"), 0);
    EXPECT_EQ(sqltab::lastErrorNumber(), ER_ACCESS_DENIED_ERROR);
    EXPECT_NE(sqltab::lastErrorText(), "");
    // A failed connect takes no number and does not become current, so the next one gets 1.
    EXPECT_EQ(sqltab::currentConnection(), 0);

    EXPECT_EQ(connectToServer(), 1);
    // A connect that works clears the number and text of the refusal before it, so callers never
    // see a stale error.
    EXPECT_EQ(sqltab::lastErrorNumber(), 0u);
    EXPECT_EQ(sqltab::lastErrorText(), "");
    EXPECT_EQ(sqltab::affectedRows(), 0u);
}

// Runs `body` in a child process with a mount namespace of its own (so root
// only), whose resolv.conf names a silent name server of the test's on
// 127.0.0.1; what it returns is the report. Sets `skip` instead when this
// machine cannot do that.
std::string withASilentNameServer(const std::function<std::string()>& body, std::string& skip)
{
    if (::geteuid() != 0) {
        skip = "a resolver of the test's own needs a mount namespace, which needs root";
        return {};
    }
    // The child writes its report into this pipe. The child's own assertion failures would stay in
    // the child's memory, so text is what comes back.
    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork";
        return {};
    }
    if (child == 0) {
        ::close(channel[0]);
        // Uses _exit so that the child neither flushes buffers copied from the parent nor runs its
        // exit handlers. The status tells the parent what happened: 2 for no mount namespace, 3
        // for a taken port, 4 for a report not fully written, 0 for success.
        const auto fail = [&](int status) { ::_exit(status); };
        // The mounts are made private before anything is mounted. A new namespace may still share
        // its mounts with the machine's, and the bind mount below would then change resolv.conf
        // for everyone.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail(2);
        const std::string conf = std::filesystem::current_path() / "silent-resolv.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is mounted. With one server, two attempts of five seconds make the resolver
        // wait about ten seconds a name.
        std::ofstream(conf) << "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n";
        if (::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            fail(2);
        // Bound but never read. With no socket there, the kernel would report the port as
        // unreachable and the lookup could fail at once instead of waiting.
        const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            fail(3);
        // Runs in the child, so variables the body changes, environment settings and driver state
        // do not reach the parent or later tests.
        const std::string report = body();
        if (::write(channel[1], report.data(), report.size()) != static_cast<ssize_t>(report.size()))
            fail(4);
        fail(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[4096];
    // Read returns 0 once no write end is open any more. That needs the parent's own copy closed,
    // as above, and the child's closed by its exit; otherwise this loop would wait for ever.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    // Waiting comes after reading: a child whose report overfilled the pipe would block in its
    // write and never end while the parent waited for it.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << "the child did not end by itself";
        return {};
    }
    // Statuses 2 and 3 mean that the machine cannot run the test, so they become a skip. Any other
    // status but 0 is a failure.
    if (WEXITSTATUS(status) == 2)
        skip = "no mount namespace here";
    else if (WEXITSTATUS(status) == 3)
        skip = "port 53 of 127.0.0.1 is taken";
    else
        EXPECT_EQ(WEXITSTATUS(status), 0);
    return report;
}

// Resolving a host name happens inside the client library, out of reach of
// the driver's waits; a name server that never answers must cost no more
// than the connect timeout per name.
TEST_F(SqltabTest, ANameServerThatNeverAnswersCostsNoMoreThanTheConnectTimeout)
{
    const char* plainPort = std::getenv("KIVTEST_PLAIN_PORT");
    if (!plainPort || !*plainPort)
        GTEST_SKIP() << "scripts/test.sh starts the TCP server";
    const std::string options = std::filesystem::current_path() / "silent-resolver.cnf";
    // The child points the driver at this file, which shortens the connect timeout to one second,
    // well below the resolver's own waits.
    std::ofstream(options) << "[client]\nconnect-timeout=1\n";
    // The entries are tried in order. The first two need a lookup that is never answered; the
    // third is a numeric address with a server behind it, so a connect that gets that far
    // succeeds.
    const std::string setting =
        "kiv-silent-one.example:3306, kiv-silent-two.example:3306, 127.0.0.1:" + std::string(plainPort);

    std::string skip;
    const std::string report = withASilentNameServer(
        [&] {
            ::setenv("KIVSQL_OPTION_FILE", options.c_str(), 1);
            // Counted through the idle hook, which shows that the program is still served while a
            // lookup hangs.
            int repaints = 0;
            sqltab::setIdleHook([&] { ++repaints; });
            const auto start = std::chrono::steady_clock::now();
            const int connection =
                sqltab::connect("MYSQL", setting, TestServer::user(), TestServer::password(), TestServer::database());
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            // Three numbers separated by blanks, read back in the same order below, then a new
            // line with the error text, which is there for failure messages.
            return std::to_string(connection) + " " + std::to_string(took.count()) + " " + std::to_string(repaints)
                   + "\n" + sqltab::lastErrorText();
        },
        skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;

    // Zero counts as a failed connect, so an empty or broken report fails the test instead of
    // passing it.
    int connection = 0;
    long long milliseconds = 0;
    int repaints = 0;
    std::istringstream(report) >> connection >> milliseconds >> repaints;
    EXPECT_NE(connection, 0) << "the third entry accepts: " << report;
    // Two names at most a second each, where the resolver alone would take
    // ten seconds and more for each.
    EXPECT_LT(milliseconds, 3500) << report;
    // The lower limit proves that both names really were waited for, about a second each with 100
    // ms to spare. Names that failed at once would otherwise pass the test without showing
    // anything.
    EXPECT_GE(milliseconds, 1900) << report;
    EXPECT_GT(repaints, 0) << "the windows were not served while the program waited";
}

// Each connect given up while the name server stays silent would leave its
// lookup running, with its thread and socket, for the resolver's own
// timeouts: 200 connects in a row must leave as many threads and open files
// as the first few did.
TEST_F(SqltabTest, LookupsThatANameServerNeverAnswersDoNotPileUp)
{
    std::string skip;
    const std::string report = withASilentNameServer(
        [&] {
            ::setenv("KIVSQL_OPTION_FILE", "", 1);
            // A short wait limit bounds each connect: 200 of them in a few
            // seconds, within the resolver's ten.
            sqltab::setWaitLimit(std::chrono::milliseconds(20));
            // Linux lists one entry for each thread in /proc/self/task and one for each open file
            // in /proc/self/fd. The listing's own descriptor is counted too, but equally before
            // and after.
            const auto count = [](const char* directory) {
                const auto entries = std::filesystem::directory_iterator(directory);
                return static_cast<long>(std::distance(begin(entries), end(entries)));
            };
            const auto attempt = [&] {
                return sqltab::connect("MYSQL", "kiv-silent-three.example:3306", TestServer::user(),
                                       TestServer::password(), TestServer::database());
            };
            int connected = 0;
            // Three connects come before the first count, so threads and files that are made once
            // and then kept belong to the starting level and are not taken for a leak.
            for (int i = 0; i < 3; ++i)
                connected += attempt() != 0;
            const long threads = count("/proc/self/task");
            const long files = count("/proc/self/fd");
            for (int i = 0; i < 200; ++i)
                connected += attempt() != 0;
            return std::to_string(connected) + " " + std::to_string(threads) + " " + std::to_string(files) + " "
                   + std::to_string(count("/proc/self/task")) + " " + std::to_string(count("/proc/self/fd"));
        },
        skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    // Starts at -1 so that an empty report fails the check for 0 below.
    int connected = -1;
    long threadsBefore = 0, filesBefore = 0, threadsAfter = 0, filesAfter = 0;
    std::istringstream(report) >> connected >> threadsBefore >> filesBefore >> threadsAfter >> filesAfter;
    EXPECT_EQ(connected, 0) << report;
    // Guards the comparisons after it, which zeros from an unread report would satisfy.
    EXPECT_GT(threadsBefore, 0) << report;
    // Fewer is accepted as well, since a lookup that was running at the first count may have ended
    // since.
    EXPECT_LE(threadsAfter, threadsBefore) << report;
    EXPECT_LE(filesAfter, filesBefore) << report;
}

// Needs neither server nor fixture, since it only turns text into a time.
TEST(WaitLimitTest, TheEnvironmentsSecondsAreKeptBetweenAMillisecondAndAYear)
{
    using std::chrono::milliseconds;
    // 365 days are 31,536,000 seconds, so the case "31536000" sits exactly on the upper limit and
    // "31536001" is cut down to it.
    const milliseconds year = std::chrono::hours(24 * 365);
    const milliseconds standard = std::chrono::seconds(30);
    // Positive numbers are taken as seconds and held within the limits: 0.0001 is a tenth of a
    // millisecond and becomes 1 ms, while 1e300 and infinity, which no millisecond count can hold,
    // become a year. Zero, negative numbers, "nan", text after the number, empty text and no text
    // at all give the standard 30 seconds.
    const std::pair<const char*, milliseconds> cases[] = {
        {"2.5", milliseconds(2500)},
        {"120", std::chrono::seconds(120)},
        {"0.0001", milliseconds(1)},
        {"31536000", year},
        {"31536001", year},
        {"1e300", year},
        {"inf", year},
        {"0", standard},
        {"-5", standard},
        {"nan", standard},
        {"abc", standard},
        {"5s", standard},
        {"", standard},
        {nullptr, standard},
    };
    for (const auto& [text, limit] : cases) {
        SCOPED_TRACE(text ? text : "(not set)");
        EXPECT_EQ(sqltab::bounded::limitFromText(text).count(), limit.count());
    }
}

// Each call's bound against the wait limit: a call of connecting is never
// given longer, a call of a connect bounded as a whole what is left until its
// deadline (a millisecond once that has passed), and only the connection
// that stops a statement may wait beyond the limit, for the statement to end.
TEST(WaitLimitTest, OnlyTheStoppingConnectionsCallsMayWaitBeyondTheLimit)
{
    using namespace std::chrono_literals;
    using sqltab::bounded::Bound;
    using std::chrono::milliseconds;
    // The limit belongs to the process, so it is kept here and put back at the end.
    const milliseconds saved = sqltab::waitLimit();
    sqltab::setWaitLimit(2s);
    const auto now = std::chrono::steady_clock::now();
    // A range instead of one value, because time passes between taking `now` and asking the bound.
    // A deadline 1500 ms away may have shrunk to 1000 ms on a slow machine and still be right.
    struct Case {
        const char* name;
        Bound bound;
        milliseconds least;
        milliseconds most;
    };
    // With the limit at 2 s, within(10s) is cut to 2 s but exactly(15s) stays 15 s.
    const Case cases[] = {
        {"the wait limit", Bound::waitLimit(), 2s, 2s},
        {"within, shorter than the limit", Bound::within(500ms), 500ms, 500ms},
        {"within, longer than the limit", Bound::within(10s), 2s, 2s},
        {"until, closer than the limit", Bound::until(now + 1500ms), 1000ms, 1500ms},
        {"until, further than the limit", Bound::until(now + 10s), 2s, 2s},
        {"until, passed", Bound::until(now - 1s), 1ms, 1ms},
        {"exactly, shorter than the limit", Bound::exactly(500ms), 500ms, 500ms},
        {"exactly, longer than the limit", Bound::exactly(15s), 15s, 15s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const milliseconds forCall = c.bound.forCall();
        EXPECT_GE(forCall.count(), c.least.count());
        EXPECT_LE(forCall.count(), c.most.count());
    }
    // The checks above are EXPECTs, which do not leave the function, so this line is reached even
    // when one of them fails.
    sqltab::setWaitLimit(saved);
}

TEST_F(SqltabTest, ExecuteRecordsAffectedRowsOrTheServersError)
{
    ASSERT_EQ(db.exec("DROP TABLE IF EXISTS sqltab_record"), 0u);
    ASSERT_EQ(db.exec("CREATE TABLE sqltab_record (n INT)"), 0u);
    ASSERT_NE(connectToServer(), 0);

    struct Step {
        const char* statement;
        bool ok;
        unsigned errorNumber;
        std::uint64_t affectedRows;
    };
    // The order matters, since each step works on what the ones before left. The UPDATE turns 1
    // and 2 into 11 and 12 and leaves 3, so it counts two rows. A SELECT counts the rows it
    // returned, and a failed statement sets the count back to 0.
    const Step steps[] = {
        {"INSERT INTO sqltab_record VALUES (1), (2), (3)", true, 0, 3},
        {"SELEC 1", false, ER_PARSE_ERROR, 0},
        {"UPDATE sqltab_record SET n = n + 10 WHERE n < 3", true, 0, 2},
        {"SELECT * FROM sqltab_missing", false, ER_NO_SUCH_TABLE, 0},
        {"SELECT n FROM sqltab_record", true, 0, 3},
        {"DELETE FROM sqltab_record WHERE n = 99", true, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.statement);
        EXPECT_EQ(sqltab::execute(step.statement, 0), step.ok);
        EXPECT_EQ(sqltab::lastErrorNumber(), step.errorNumber);
        // The text is empty exactly when the statement worked, so no old error survives a success.
        EXPECT_EQ(sqltab::lastErrorText().empty(), step.ok);
        EXPECT_EQ(sqltab::affectedRows(), step.affectedRows);
    }
    // 11 + 12 + 3: the failed steps changed nothing.
    EXPECT_EQ(db.scalar("SELECT SUM(n) FROM sqltab_record"), "26");

    // A closed connection fails with no text at all, after the record was cleared.
    EXPECT_FALSE(sqltab::execute("SELEC 1", 0));
    // The statement before left an error in the record on purpose, so that the empty record after
    // this call shows that disconnecting clears it.
    EXPECT_TRUE(sqltab::disconnect(0));
    EXPECT_EQ(sqltab::lastErrorNumber(), 0u);
    EXPECT_EQ(sqltab::lastErrorText(), "");
    // The result is false while the error number stays 0, so a caller has to look at the result
    // and not at the number to notice this failure.
    EXPECT_FALSE(sqltab::execute("INSERT INTO sqltab_record VALUES (1)", 1));
    EXPECT_EQ(sqltab::lastErrorNumber(), 0u);
    EXPECT_EQ(sqltab::lastErrorText(), "");
    EXPECT_EQ(sqltab::affectedRows(), 0u);
}

// The SQL class writes a backslash once where this is true; it must follow a
// change of the mode at once, on the connection that changed it only.
TEST_F(SqltabTest, BackslashModeFollowsEachConnectionsServerStatus)
{
    const int first = connectToServer();
    const int second = connectToServer();
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    // The throwaway server runs in its default mode (see the serial test for
    // a server-wide NO_BACKSLASH_ESCAPES seen from the handshake on).
    EXPECT_FALSE(sqltab::backslashesAreLiteral(first));

    // The mode is added to the session's present ones, so the others stay as they were.
    ASSERT_TRUE(sqltab::execute("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", first));
    EXPECT_TRUE(sqltab::backslashesAreLiteral(first));
    EXPECT_FALSE(sqltab::backslashesAreLiteral(second));
    EXPECT_FALSE(sqltab::backslashesAreLiteral(0)) << "0 is the current connection, the second";
    ASSERT_TRUE(sqltab::execute("SELECT 1", first));
    EXPECT_TRUE(sqltab::backslashesAreLiteral(first)) << "each answer repeats the mode";

    // The way back is checked too: an answer that could only turn the mode on would fail here.
    ASSERT_TRUE(sqltab::execute("SET SESSION sql_mode = DEFAULT", first));
    EXPECT_FALSE(sqltab::backslashesAreLiteral(first));

    EXPECT_FALSE(sqltab::backslashesAreLiteral(9)) << "not open";
}

TEST_F(SqltabTest, ProcedureCallsLeaveTheConnectionUsable)
{
    ASSERT_EQ(db.exec("DROP PROCEDURE IF EXISTS sqltab_rows"), 0u);
    ASSERT_EQ(db.exec("DROP PROCEDURE IF EXISTS sqltab_half"), 0u);
    ASSERT_EQ(db.exec("CREATE PROCEDURE sqltab_rows() SELECT 1 AS n UNION SELECT 2"), 0u);
    // The server does not look for the missing table when it creates the procedure, so the call
    // delivers one good result and fails at the second.
    ASSERT_EQ(db.exec("CREATE PROCEDURE sqltab_half() BEGIN SELECT 1 AS n; SELECT * FROM sqltab_missing; END"), 0u);
    ASSERT_NE(connectToServer(), 0);

    // A call sends its rows and then a closing status. Anything left unread would make the client
    // library refuse the next statement as out of order, which is why a plain SELECT follows the
    // calls in this test.
    EXPECT_TRUE(sqltab::execute("CALL sqltab_rows()", 0)) << sqltab::lastErrorText();
    // The count is that of the rows, not of the status that ends the call.
    EXPECT_EQ(sqltab::affectedRows(), 2u);
    EXPECT_TRUE(sqltab::execute("SELECT 1", 0)) << sqltab::lastErrorText();
    ASSERT_TRUE(opens("CALL sqltab_rows()", "called"));
    EXPECT_EQ(sqltab::currentArea()->rowCount(), 2u);
    EXPECT_TRUE(sqltab::execute("SELECT 1", 0)) << sqltab::lastErrorText();

    // A call that fails after its first rows is a failure, not a success.
    EXPECT_FALSE(sqltab::execute("CALL sqltab_half()", 0));
    EXPECT_EQ(sqltab::lastErrorNumber(), ER_NO_SUCH_TABLE);
    EXPECT_NE(openError("CALL sqltab_half()", "half"), std::nullopt);
    EXPECT_EQ(sqltab::areaOfAlias("half"), 0);
    EXPECT_TRUE(sqltab::execute("SELECT 1", 0)) << sqltab::lastErrorText();
}

TEST_F(SqltabTest, OpeningAQueryLeavesTheRecordAlone)
{
    ASSERT_NE(connectToServer(), 0);
    // Records 2. The open after it returns three rows, so the two counts cannot be confused.
    ASSERT_TRUE(sqltab::execute("SELECT 1 UNION SELECT 2", 0));
    ASSERT_TRUE(opens("SELECT 1 UNION SELECT 2 UNION SELECT 3", "three"));
    EXPECT_EQ(sqltab::affectedRows(), 2u);

    ASSERT_FALSE(sqltab::execute("SELECT * FROM sqltab_missing", 0));
    // A copy, not a reference: the record is what must stay unchanged.
    const std::string serverText = sqltab::lastErrorText(); // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_TRUE(opens("SELECT 1", "one"));
    // This open fails with a parse error, yet the record must still hold the missing table from
    // the execute before it.
    EXPECT_NE(openError("SELEC 1", "bad"), std::nullopt);
    EXPECT_EQ(sqltab::lastErrorNumber(), ER_NO_SUCH_TABLE);
    EXPECT_EQ(sqltab::lastErrorText(), serverText);
}

TEST_F(SqltabTest, FailedOpensHaveTheirDescriptionInTheProcessLanguageAndOpenNothing)
{
    ASSERT_NE(connectToServer(), 0);
    // Gets the server's own text for a statement that the cases below open again. That text is
    // expected unchanged in each language, since only the driver's own descriptions are
    // translated.
    ASSERT_FALSE(sqltab::execute("SELEC 1", 0));
    // A copy: later calls change the record.
    const std::string refusal = sqltab::lastErrorText(); // NOLINT(performance-unnecessary-copy-initialization)
    ASSERT_NE(refusal, "");

    struct Language {
        const char* id;
        const char* inUse;
        const char* illegal;
        const char* notConnected;
        const char* invalidType;
    };
    const Language languages[] = {
        {"EN", "Alias already in use", "Illegal characters in alias", "Not connected", "Invalid field type"},
        {"ES", "Alias actualmente en uso", "Alias con caracteres no válidos", "Sin conexión",
         "Tipo de campo no válido"},
        {"DE", "Alias bereits vergeben", "Unzulässige Zeichen im Alias", "Nicht verbunden", "Ungültiger Feldtyp"},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.id);
        kiv::setProcessLanguage(language.id);
        // Opened afresh for each language, as the alias that the "hELD" case collides with; the
        // different case shows that aliases are compared without regard to it.
        ASSERT_TRUE(opens("SELECT 1", "Held"));
        const int held = sqltab::currentAreaNumber();

        struct Case {
            const char* query;
            const char* alias;
            int connection;
            std::string description;
        };
        // Connection 9 is not open. "DO 1" runs but returns no rows, which gives an empty
        // description. An alias may not be empty, start with a digit, or hold a hyphen, a blank or
        // a letter outside plain ASCII.
        const Case cases[] = {
            {"SELECT 1", "fresh", 9, language.notConnected},
            {"SELEC 1", "fresh", 0, refusal},
            {"DO 1", "fresh", 0, ""},
            {"SELECT NULL AS n", "fresh", 0, language.invalidType},
            {"SELECT 1", "hELD", 0, language.inUse},
            {"SELECT 1", "", 0, language.illegal},
            {"SELECT 1", "9lives", 0, language.illegal},
            {"SELECT 1", "a-b", 0, language.illegal},
            {"SELECT 1", "a b", 0, language.illegal},
            {"SELECT 1", "año", 0, language.illegal},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.alias + " "s + c.query);
            EXPECT_EQ(openError(c.query, c.alias, c.connection), c.description);
            // A failed open leaves the current area as it was and puts nothing at the next number.
            EXPECT_EQ(sqltab::currentAreaNumber(), held);
            EXPECT_EQ(sqltab::area(held + 1), nullptr);
        }
        // Frees the alias, without which the next language's open of "Held" would fail.
        EXPECT_TRUE(sqltab::closeArea(held));
    }
    // The allowed side of the same rule: an underscore may come first, digits may follow, and one
    // letter is enough.
    for (const char* alias : {"_x1", "Abc_9", "Z"}) {
        SCOPED_TRACE(alias);
        EXPECT_TRUE(opens("SELECT 1", alias));
    }
}

TEST_F(SqltabTest, QueriesRunOnTheServerEvenWhenTheOpenFails)
{
    ASSERT_EQ(db.exec("DROP TABLE IF EXISTS sqltab_sent"), 0u);
    ASSERT_EQ(db.exec("CREATE TABLE sqltab_sent (n INT)"), 0u);
    ASSERT_EQ(db.exec("INSERT INTO sqltab_sent VALUES (1)"), 0u);
    ASSERT_NE(connectToServer(), 0);

    // An UPDATE returns no rows, so the open fails with an empty description, but the server has
    // already changed the row from 1 to 2.
    EXPECT_EQ(openError("UPDATE sqltab_sent SET n = n + 1", "upd"), "");
    EXPECT_EQ(db.scalar("SELECT n FROM sqltab_sent"), "2");

    // The variable belongs to the server's session, so the counting works only because these
    // statements share one connection.
    ASSERT_TRUE(sqltab::execute("SET @sqltab_runs = 0", 0));
    const char* counting = "SELECT @sqltab_runs := @sqltab_runs + 1 AS runs";
    ASSERT_TRUE(opens(counting, "runs"));
    // The refused open has run its query as well, which brings the count to 2. An alias checked
    // before sending would leave it at 1.
    EXPECT_EQ(openError(counting, "RUNS"), "Alias already in use");
    ASSERT_TRUE(opens("SELECT @sqltab_runs AS runs", "check"));
    EXPECT_EQ(sqltab::currentArea()->fieldText(0), "2");
}

// Where several errors apply to one open, the first of the driver's order is
// raised: the statement's own errors (not connected, refused, a column type
// without a kind, a later result that failed, rows that stopped coming, no
// rows) come before the alias's, illegal characters before alias in use.
TEST_F(SqltabTest, OfSeveralErrorsTheOpenRaisesTheFirstInItsOrder)
{
    ASSERT_EQ(db.exec("DROP PROCEDURE IF EXISTS sqltab_half"), 0u);
    ASSERT_EQ(db.exec("CREATE PROCEDURE sqltab_half() BEGIN SELECT 1 AS n; SELECT * FROM sqltab_missing; END"), 0u);
    ASSERT_NE(connectToServer(), 0);
    ASSERT_TRUE(opens("SELECT 1", "Held"));
    const int held = sqltab::currentAreaNumber();
    // The server fails the third row, after it has sent two.
    const char* failsAtRow3 = "SELECT seq, IF(seq = 3, (SELECT 1 UNION SELECT 2), seq) AS v FROM seq_1_to_5";

    // One open with its faults and the error that must win.
    struct Case {
        const char* query;
        const char* alias;
        int connection;
        std::string description; // "*": the server's text, checked by its number
        unsigned number;
    };
    // The cases pair a fault of the statement with a fault of the alias, so the result shows which
    // is raised first: "SELEC 1" under "9lives" gives the parse error, not the illegal characters.
    // The last two statements are sound, so the alias's error comes through.
    const Case cases[] = {
        {"SELECT 1", "hELD", 9, "Not connected", 0},
        {"SELEC 1", "hELD", 0, "*", ER_PARSE_ERROR},
        {"SELEC 1", "9lives", 0, "*", ER_PARSE_ERROR},
        {"SELECT NULL AS n", "hELD", 0, "Invalid field type", 0},
        {"SELECT NULL AS n", "a b", 0, "Invalid field type", 0},
        {"CALL sqltab_half()", "hELD", 0, "*", ER_NO_SUCH_TABLE},
        {"CALL sqltab_half()", "9lives", 0, "*", ER_NO_SUCH_TABLE},
        {failsAtRow3, "hELD", 0, "*", ER_SUBQUERY_NO_1_ROW},
        {failsAtRow3, "a-b", 0, "*", ER_SUBQUERY_NO_1_ROW},
        {failsAtRow3, "fresh", 0, "*", ER_SUBQUERY_NO_1_ROW},
        {"DO 1", "hELD", 0, "", 0},
        {"DO 1", "9lives", 0, "", 0},
        {"SELECT 1", "9lives", 0, "Illegal characters in alias", 0},
        {"SELECT 1", "hELD", 0, "Alias already in use", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias + " "s + c.query);
        try {
            sqltab::openQuery(c.query, c.alias, c.connection);
            ADD_FAILURE() << "opened";
        } catch (const sqltab::OpenError& error) {
            if (c.description != "*") {
                EXPECT_EQ(error.description(), c.description);
            }
            // Errors that the driver finds itself have the number 0; the others have the server's
            // number, which holds whatever language the server's text is in.
            EXPECT_EQ(error.number(), c.number) << error.description();
        }
        EXPECT_EQ(sqltab::currentAreaNumber(), held);
        EXPECT_EQ(sqltab::area(held + 1), nullptr);
        // Whatever failed, the connection takes the next statement.
        EXPECT_TRUE(sqltab::execute("SELECT 1", 0)) << sqltab::lastErrorText();
    }
}

// The most memory the process has held so far, in KiB.
long peakResidentKiB()
{
    // VmHWM is the kernel's high-water mark. It never falls when memory is freed, so callers must
    // measure the cheap case before the costly one.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    // Without such a line the result is -1, which the test's check for a positive start catches.
    return -1;
}

// An open that its alias will refuse reads its rows off the connection as
// they come and keeps none: a large result under an alias in use costs no
// memory, while the same result under a free alias is held in full.
TEST_F(SqltabTest, RowsThatTheAliasWouldThrowAwayAreNotKept)
{
    ASSERT_NE(connectToServer(), 0);
    ASSERT_TRUE(opens("SELECT 1", "taken"));
    // About 60 MiB of rows.
    const char* large = "SELECT seq, REPEAT('x', 1000) AS pad FROM seq_1_to_60000";
    // The padding alone: 60,000 rows of 1,000 bytes are 58,593 KiB.
    constexpr long kRowsKiB = 60000L * 1000 / 1024;

    const long before = peakResidentKiB();
    ASSERT_GT(before, 0);
    // Both refusals are measured together, one for an alias in use and one for an alias that is
    // not valid.
    EXPECT_EQ(openError(large, "taken"), "Alias already in use");
    EXPECT_EQ(openError(large, "not valid"), "Illegal characters in alias");
    const long refused = peakResidentKiB() - before;
    // At most a quarter, 14,648 KiB, may be added by the two refused reads. Keeping the rows of
    // either one would go far beyond that.
    EXPECT_LT(refused, kRowsKiB / 4) << "KiB more at the peak after the refused opens";
    ASSERT_TRUE(sqltab::execute("SELECT 1", 0)) << sqltab::lastErrorText();

    // The measure sees rows that are kept.
    ASSERT_TRUE(opens(large, "kept"));
    EXPECT_EQ(sqltab::currentArea()->rowCount(), 60000u);
    // At least three quarters, 43,944 KiB, must show up. Without this a measure that never moved
    // would let the check above pass.
    EXPECT_GT(peakResidentKiB() - before, kRowsKiB * 3 / 4) << "KiB more at the peak with the rows held";
}

TEST_F(SqltabTest, DisconnectWaitsUntilTheConnectionsAreasAreClosed)
{
    const int first = connectToServer();
    const int second = connectToServer();
    ASSERT_EQ(first, 1);
    ASSERT_EQ(second, 2);
    // Taken before the area is opened, since reading the id closes its own area and leaves none
    // current.
    const std::string session = sessionId(first);
    ASSERT_TRUE(opens("SELECT 1 AS n", "kept", first));
    const int kept = sqltab::currentAreaNumber();
    EXPECT_EQ(sqltab::currentArea()->connection(), first);

    // Puts an error in the record, so that the 0 after the refused disconnect shows that even a
    // refused one clears it.
    ASSERT_FALSE(sqltab::execute("SELEC 1", second));
    EXPECT_FALSE(sqltab::disconnect(first));
    EXPECT_EQ(sqltab::lastErrorNumber(), 0u);
    // The refusal changes nothing else: the connection stays open, its session lives on the
    // server, and it still takes statements.
    EXPECT_TRUE(sqltab::isConnected(first));
    EXPECT_TRUE(sessionAlive(session));
    EXPECT_TRUE(sqltab::execute("SELECT 1", first));

    EXPECT_TRUE(sqltab::disconnect(second));
    // The last area of the first connection goes here, after which the same disconnect succeeds.
    EXPECT_TRUE(sqltab::closeArea(kept));
    EXPECT_TRUE(sqltab::disconnect(first));
    EXPECT_FALSE(sqltab::isConnected(first));
    // Disconnecting alone may keep the session for reuse, so the idle ones are closed before the
    // server is asked whether it has ended.
    sqltab::closeIdleConnections();
    EXPECT_TRUE(sessionEnds(session));
}

TEST_F(SqltabTest, ClosingAnAreaKeepsTheCurrentOneUnlessItWasThatOne)
{
    ASSERT_NE(connectToServer(), 0);
    ASSERT_TRUE(opens("SELECT 1 AS n", "first"));
    ASSERT_TRUE(opens("SELECT 2 AS n", "second"));
    // Both aliases are asked for in another case than they were opened with.
    const int first = sqltab::areaOfAlias("FIRST");
    const int second = sqltab::areaOfAlias("Second");
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(sqltab::currentAreaNumber(), second);

    EXPECT_TRUE(sqltab::closeArea(first));
    EXPECT_EQ(sqltab::areaOfAlias("first"), 0);
    ASSERT_EQ(sqltab::currentAreaNumber(), second);
    EXPECT_EQ(sqltab::currentArea()->fieldText(0), "2");
    EXPECT_FALSE(sqltab::selectArea(first));

    // The freed number and alias are taken again.
    ASSERT_TRUE(opens("SELECT 3 AS n", "first"));
    // The new area takes the number that closing the old "first" set free.
    EXPECT_EQ(sqltab::areaOfAlias("first"), first);
    EXPECT_TRUE(sqltab::selectArea(second));
    EXPECT_TRUE(sqltab::closeArea(second));
    // Closing the current area leaves none current, although "first" is still open and can be
    // reached by its number.
    EXPECT_EQ(sqltab::currentAreaNumber(), 0);
    EXPECT_EQ(sqltab::currentArea(), nullptr);
    EXPECT_FALSE(sqltab::closeArea(second));
    ASSERT_NE(sqltab::area(first), nullptr);
    EXPECT_EQ(sqltab::area(first)->fieldText(0), "3");
    // The result is the number of areas closed, here the one that was left.
    EXPECT_EQ(sqltab::closeAllAreas(), 1);
    EXPECT_EQ(sqltab::area(first), nullptr);
}

TEST_F(SqltabTest, NavigationClampsAtBothEnds)
{
    ASSERT_NE(connectToServer(), 0);
    ASSERT_TRUE(opens("SELECT seq AS n FROM seq_1_to_5", "rows"));
    sqltab::WorkArea& area = *sqltab::currentArea();
    ASSERT_EQ(area.rowCount(), 5u);
    // A fresh area stands on its first row; record numbers start at 1.
    EXPECT_EQ(area.recordNumber(), 1u);
    EXPECT_EQ(area.fieldText(0), "1");

    enum class Move { Skip, GoTo };
    struct Step {
        Move move;
        long by;
        std::size_t record;
        std::string n; // past the end: the empty number
    };
    // Record 6 is the one position past the five rows. Skipping 10 from record 4 stops there and
    // not at 14, so skipping -1 then gives record 5. Backwards the limit is record 1, for
    // skip(-100) as well as for goTo(0). The steps build on each other, so their order must stay.
    const Step steps[] = {
        {Move::Skip, 1, 2, "number 2"},  {Move::Skip, 2, 4, "number 4"},  {Move::Skip, 10, 6, "number 0"},
        {Move::Skip, 1, 6, "number 0"},  {Move::Skip, -1, 5, "number 5"}, {Move::Skip, -100, 1, "number 1"},
        {Move::Skip, -1, 1, "number 1"}, {Move::GoTo, 3, 3, "number 3"},  {Move::Skip, 0, 3, "number 3"},
        {Move::GoTo, 99, 6, "number 0"}, {Move::GoTo, 0, 1, "number 1"},  {Move::GoTo, 5, 5, "number 5"},
        {Move::Skip, 1, 6, "number 0"},  {Move::Skip, -4, 2, "number 2"}, {Move::Skip, 1, 3, "number 3"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE((step.move == Move::Skip ? "skip " : "goTo ") + std::to_string(step.by));
        if (step.move == Move::Skip)
            area.skip(step.by);
        else
            area.goTo(static_cast<std::size_t>(step.by));
        EXPECT_EQ(area.recordNumber(), step.record);
        EXPECT_EQ(area.eof(), step.record == 6);
        // The column is called n; asking for "N" also shows that the name's case does not matter
        // at any position.
        EXPECT_EQ(describe(area.field("N")), step.n);
    }

    ASSERT_TRUE(opens("SELECT seq AS n FROM seq_1_to_5 WHERE seq > 9", "none"));
    sqltab::WorkArea& empty = *sqltab::currentArea();
    EXPECT_EQ(empty.rowCount(), 0u);
    EXPECT_TRUE(empty.eof());
    // With no rows, the first position and the one past the end are both record 1, so moving back
    // cannot leave the end.
    EXPECT_EQ(empty.recordNumber(), 1u);
    empty.skip(-1);
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(describe(empty.field("n")), "number 0");
}

TEST_F(SqltabTest, FieldsAreFoundByNameIgnoringCase)
{
    ASSERT_NE(connectToServer(), 0);
    // Two of the names differ only in case. A lookup takes the first, so "CODE" gives column 0
    // with the value 1, and column 1 can be reached by its index.
    ASSERT_TRUE(opens("SELECT 1 AS Code, 2 AS code, 'x' AS Name_2", "names"));
    const sqltab::WorkArea& area = *sqltab::currentArea();
    EXPECT_EQ(area.columnCount(), 3u);
    EXPECT_EQ(area.columnName(2), "Name_2");
    EXPECT_EQ(area.columnIndex("CODE"), 0);
    EXPECT_EQ(area.columnIndex("name_2"), 2);
    // A part of a name does not match; the whole name has to.
    EXPECT_EQ(area.columnIndex("nam"), -1);
    EXPECT_EQ(describe(area.field("cOdE")), "number 1");
    EXPECT_EQ(describe(area.field("NAME_2")), "text 'x'");
    EXPECT_THROW(area.field("missing"), std::out_of_range);
    // The indexes run from 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(area.field(std::size_t{3}), std::out_of_range);
}

// A read the user stops while its rows keep coming, with no wait between
// them: the windows still get their turn a few times a second, with the rows
// received so far; the stop ends the statement on the server (its
// connection), and the open fails as stopped by the user, opening nothing.
TEST_F(SqltabTest, AReadTheUserStopsWhileRowsKeepComingEndsOnTheServer)
{
    kiv::setProcessLanguage("EN");
    const int connection = connectToServer();
    ASSERT_NE(connection, 0);
    // Read beforehand, because the stop ends the connection and its id could not be asked for
    // afterwards.
    const std::string id = sessionId(connection);
    std::vector<std::uint64_t> seen;
    // The hook refers to the local vector, so it has to be removed before the test returns.
    sqltab::setIdleHook([&seen] {
        const sqltab::ReadProgress read = sqltab::readProgress();
        // The hook can also be called when no read is open; such a turn says nothing about rows
        // and is left out.
        if (!read.open)
            return;
        seen.push_back(read.rows);
        // Asks for the stop at the third turn, enough to show that the count of rows grows from
        // turn to turn.
        if (seen.size() == 3)
            sqltab::stopRead();
    });
    std::optional<sqltab::OpenError> failure;
    try {
        // Fifty million rows, so that the read does not reach its end before the third turn.
        sqltab::openQuery("SELECT seq, REPEAT('x', 50) AS filler FROM seq_1_to_50000000", "big", connection);
    } catch (const sqltab::OpenError& error) {
        // Copied, because the caught error is gone once the handler is left.
        failure = error;
    }
    // Done before the first ASSERT, which could leave the function and take the vector with it.
    sqltab::setIdleHook({});

    ASSERT_TRUE(failure.has_value()) << "the read ran to its end";
    EXPECT_TRUE(failure->stoppedByUser());
    EXPECT_STREQ(failure->description(), "Cancelled: the read was stopped on the server.");
    EXPECT_EQ(sqltab::areaOfAlias("big"), 0);
    // Exactly three: more would mean that the read went on and gave the hook further turns after
    // the stop.
    ASSERT_EQ(seen.size(), 3u) << "the windows' turn came too seldom, or the stop took more than one";
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
    EXPECT_LT(seen.back(), 50000000u);
    EXPECT_TRUE(sessionEnds(id)) << "the statement still runs on the server";
    EXPECT_FALSE(sqltab::readProgress().open);
}

TEST_F(SqltabTest, LargeResultOpensWithoutAnAllocationPerField)
{
    ASSERT_NE(connectToServer(), 0);
    constexpr std::size_t rows = 20000;
    // Taken after the connect, so that what connecting allocates is not charged to the open.
    const std::size_t before = allocationCount.load();
    ASSERT_TRUE(opens("SELECT seq AS n, CONCAT('item number ', seq) AS description, seq * 1.5 AS price "
                      "FROM seq_1_to_20000",
                      "big"));
    const std::size_t allocations = allocationCount.load() - before;
    // A few for the area itself; a copy of the rows would make thousands.
    EXPECT_LT(allocations, rows / 20);

    sqltab::WorkArea& area = *sqltab::currentArea();
    ASSERT_EQ(area.rowCount(), rows);
    // The last row, not the end: records count from 1, so record 20,000 still has its fields.
    area.goTo(rows);
    EXPECT_EQ(area.fieldText(1), "item number 20000");
    // 20,000 times 1.5; the server gives the product one decimal, and the driver keeps it as
    // 30000.0.
    EXPECT_EQ(describe(area.field("price")), "number 30000.0");
    // Going back to an early row after the last shows that rows can be reached in any order.
    area.goTo(7);
    EXPECT_EQ(area.fieldText(0), "7");
}

} // namespace
