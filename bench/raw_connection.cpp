/*
 * A thin layer over the MySQL C API for the benchmark's own statements. The constructor connects,
 * exec runs a statement and discards its rows, and scalar returns the first field of the first
 * row. Failures throw with the server's error number and text.
 */
#include "raw_connection.h"

#include <mysql.h>

#include <stdexcept>
#include <string>

namespace kiv::bench {

namespace {

struct ResultFreer {
    void operator()(MYSQL_RES* result) const noexcept { mysql_free_result(result); }
};

} // namespace

void initialiseClientLibrary()
{
    if (mysql_library_init(0, nullptr, nullptr) != 0)
        throw std::runtime_error("mysql_library_init failed");
}

void RawConnection::Closer::operator()(st_mysql* mysql) const noexcept { mysql_close(mysql); }

RawConnection::RawConnection(const BenchServer& server)
{
    MYSQL* created = mysql_init(nullptr);
    // Owned from here on, so the handle is closed even if connecting fails and the constructor
    // throws.
    mysql_.reset(created);
    if (!mysql_)
        throw std::runtime_error("mysql_init: out of memory");
    mysql_options(mysql_.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // With "localhost", port 0 and no socket name, the client library uses its default unix
    // socket.
    if (!mysql_real_connect(mysql_.get(), "localhost", server.user.c_str(), server.password.c_str(),
                            server.database.c_str(), 0, nullptr, 0))
        fail("connect");
}

void RawConnection::fail(std::string_view doing) const
{
    throw std::runtime_error(std::string(doing) + ": error " + std::to_string(mysql_errno(mysql_.get())) + ": "
                             + mysql_error(mysql_.get()));
}

void RawConnection::exec(std::string_view statement)
{
    if (mysql_real_query(mysql_.get(), statement.data(), statement.size()) != 0)
        fail(statement.substr(0, 60));
    MYSQL_RES* stored = mysql_store_result(mysql_.get());
    std::unique_ptr<MYSQL_RES, ResultFreer> result(stored);
    // No result is normal for a statement that returns no rows, such as an INSERT. A field count
    // above zero means that a result was due and could not be stored.
    if (!result && mysql_field_count(mysql_.get()) != 0)
        fail(statement.substr(0, 60));
}

std::string RawConnection::scalar(std::string_view query)
{
    if (mysql_real_query(mysql_.get(), query.data(), query.size()) != 0)
        fail(query);
    MYSQL_RES* stored = mysql_store_result(mysql_.get());
    std::unique_ptr<MYSQL_RES, ResultFreer> result(stored);
    if (!result)
        fail(query);
    MYSQL_ROW row = mysql_fetch_row(result.get());
    // No row and an SQL NULL both come back as an empty string.
    if (!row || !row[0])
        return {};
    // Built with the stored length, so zero bytes inside the value survive; the copy is made
    // before the result is freed.
    return std::string(row[0], mysql_fetch_lengths(result.get())[0]);
}

} // namespace kiv::bench
