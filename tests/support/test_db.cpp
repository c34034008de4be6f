/*
 * Reads the test server's settings from the environment at each call, runs its control command,
 * and wraps a MySQL client connection for looking at the server directly. Both constructors go
 * through open(), which leaves mysql_ null on failure; exec() and query() check for that before
 * they use the handle. scalar() runs on query(), and programConnections() on scalar(), so both
 * share its failure reporting.
 */
#include "support/test_db.h"

#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>

namespace kivtest {

namespace {

std::string env(const char* name, const char* fallback = "")
{
    const char* value = std::getenv(name);
    // A variable that is set but empty gives "", not the fallback.
    return value ? value : fallback;
}

bool runCtl(const char* verb)
{
    const std::string ctl = env("KIVTEST_SERVER_CTL");
    if (ctl.empty())
        return false;
    // The quotes keep a path with spaces one shell word. Output is discarded, so the exit status
    // is the sole result.
    const std::string command = "'" + ctl + "' " + verb + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace

std::string TestServer::user() { return env("KIVTEST_USER", "kiv"); }
std::string TestServer::password() { return env("KIVTEST_PASSWORD"); }
std::string TestServer::database() { return env("KIVTEST_DATABASE", "kivtest_db"); }
std::string TestServer::socket() { return env("KIVTEST_SOCKET"); }
bool TestServer::stop() { return runCtl("stop"); }
bool TestServer::start() { return runCtl("start"); }

void AdminConnection::Closer::operator()(st_mysql* handle) const { mysql_close(handle); }

AdminConnection::AdminConnection(bool asRoot)
{
    open(asRoot ? env("KIVTEST_ROOT_USER", "root") : TestServer::user(),
         asRoot ? std::string() : TestServer::password(), TestServer::database(), TestServer::socket());
}

AdminConnection::AdminConnection(const std::string& socket, const std::string& database)
{
    open(env("KIVTEST_ROOT_USER", "root"), std::string(), database, socket);
}

void AdminConnection::open(const std::string& user, const std::string& password, const std::string& database,
                           const std::string& socket)
{
    mysql_.reset(mysql_init(nullptr));
    if (!mysql_) {
        ADD_FAILURE() << "mysql_init failed";
        return;
    }
    // Must precede mysql_real_connect, which sets up the connection with this character set.
    mysql_options(mysql_.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // On Unix the client library takes "localhost" to mean a Unix socket, not TCP; a null path
    // selects its default socket.
    if (!mysql_real_connect(mysql_.get(), "localhost", user.c_str(), password.c_str(), database.c_str(), 0,
                            socket.empty() ? nullptr : socket.c_str(), 0)) {
        ADD_FAILURE() << "test connection failed: " << mysql_errno(mysql_.get()) << " " << mysql_error(mysql_.get());
        // Closed only after the message is built, because the error number and text are read from
        // the handle.
        mysql_.reset();
    }
}

AdminConnection::~AdminConnection() = default;

unsigned AdminConnection::exec(const std::string& sql)
{
    if (!mysql_)
        return CR_SERVER_GONE_ERROR;
    if (mysql_real_query(mysql_.get(), sql.data(), sql.size()) != 0)
        return mysql_errno(mysql_.get());
    // A result set left unread would make the next statement fail as out of sync.
    if (MYSQL_RES* result = mysql_store_result(mysql_.get()))
        mysql_free_result(result);
    // A null result also means a statement without rows, such as DROP; the error number is then 0.
    return mysql_errno(mysql_.get());
}

std::vector<Row> AdminConnection::query(const std::string& sql)
{
    std::vector<Row> rows;
    if (!mysql_) {
        ADD_FAILURE() << "no test connection for: " << sql;
        return rows;
    }
    if (mysql_real_query(mysql_.get(), sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << sql << ": " << mysql_errno(mysql_.get()) << " " << mysql_error(mysql_.get());
        return rows;
    }
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(mysql_store_result(mysql_.get()),
                                                                    &mysql_free_result);
    if (!result)
        return rows;
    const unsigned columns = mysql_num_fields(result.get());
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        Row out;
        for (unsigned i = 0; i < columns; ++i) {
            // A null pointer is SQL NULL; an empty string has a pointer and length 0. The lengths
            // keep zero bytes inside values.
            if (row[i])
                out.emplace_back(std::string(row[i], lengths[i]));
            else
                out.emplace_back(std::nullopt);
        }
        rows.push_back(std::move(out));
    }
    return rows;
}

std::optional<std::string> AdminConnection::scalar(const std::string& sql)
{
    const auto rows = query(sql);
    // No row, a failed query and a NULL first column all come back as nullopt.
    if (rows.empty() || rows.front().empty())
        return std::nullopt;
    return rows.front().front();
}

int AdminConnection::programConnections()
{
    const auto count = scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" + TestServer::user()
                              + "' AND DB = '" + TestServer::database() + "' AND ID <> CONNECTION_ID()");
    // -1 keeps a failed count apart from 0, which means no connections.
    return count ? std::stoi(*count) : -1;
}

void recreateStockTable(AdminConnection& db)
{
    // A failed ASSERT_EQ returns from this function only: CREATE is skipped, but the calling test
    // runs on.
    ASSERT_EQ(db.exec("DROP TABLE IF EXISTS kivtest"), 0u);
    ASSERT_EQ(db.exec("CREATE TABLE kivtest (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, code INT UNSIGNED "
                      "UNIQUE, description CHAR(128), location CHAR(128), stock BIGINT UNSIGNED, price "
                      "DECIMAL(16,2) UNSIGNED )"),
              0u);
}

} // namespace kivtest
