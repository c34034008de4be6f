#include "sqltab/sqltab.h"

#include "core/process_language.h"
#include "core/text.h"
#include "sqltab/mysql_handles.h"
#include "sqltab/mysql_work_area.h"
#include "sqltab/registry.h"

#include <errmsg.h>
#include <mysql.h>

#include <memory>
#include <optional>
#include <string>

namespace kiv::sqltab {

namespace {

Registry& registry() { return Registry::instance(); }

// Read at the point of failure, before any handle is released.
void recordServerError(MYSQL* mysql)
{
    Registry::LastRequest& record = registry().lastRequest();
    record.errorNumber = mysql_errno(mysql);
    record.errorText = mysql_error(mysql);
}

// A CALL sends a status result after its rows. Left unread, it would make
// every later statement on the connection fail with "Commands out of sync".
// False when one of the pending results is an error (the CALL failed part way).
bool discardPendingResults(MYSQL* mysql)
{
    while (mysql_more_results(mysql)) {
        if (mysql_next_result(mysql) != 0)
            return mysql_errno(mysql) == 0;
        MYSQL_RES* stored = mysql_store_result(mysql);
        ResultHandle pending(stored);
        if (!pending && mysql_field_count(mysql) != 0)
            return false;
    }
    return true;
}

bool isAliasStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool isValidAlias(std::string_view alias)
{
    if (alias.empty() || !isAliasStart(alias.front()))
        return false;
    for (char c : alias)
        if (!isAliasStart(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

std::string standardText(const char* english, const char* spanish)
{
    return sameName(processLanguage(), "ES") ? spanish : english;
}

} // namespace

int connect(std::string_view backend, std::string_view server, std::string_view user, std::string_view password,
            std::string_view database)
{
    registry().clearLastRequest();
    if (!sameName(backend, kBackendName))
        return 0;

    MYSQL* created = mysql_init(nullptr);
    ConnectionHandle handle(created);
    if (!handle) {
        registry().lastRequest().errorNumber = CR_OUT_OF_MEMORY;
        registry().lastRequest().errorText = "MySQL client ran out of memory";
        return 0;
    }
    // Results and statements travel in utf8mb4, so that every text a user
    // types (accents, emoji) reaches the server unchanged.
    mysql_options(handle.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const std::string host(server), userName(user), secret(password), schema(database);
    if (!mysql_real_connect(handle.get(), host.c_str(), userName.c_str(), secret.c_str(), schema.c_str(), 0, nullptr,
                            0)) {
        recordServerError(handle.get());
        return 0;
    }
    return registry().addConnection(std::move(handle));
}

bool disconnect(int connection)
{
    registry().clearLastRequest();
    return registry().closeConnection(connection);
}

bool execute(std::string_view statement, int connection)
{
    registry().clearLastRequest();
    MYSQL* mysql = registry().connection(connection);
    if (!mysql)
        return false;
    if (mysql_real_query(mysql, statement.data(), statement.size()) != 0) {
        recordServerError(mysql);
        return false;
    }
    MYSQL_RES* stored = mysql_store_result(mysql);
    ResultHandle result(stored);
    // No result although the statement has columns: the rows never arrived
    // (lost connection, out of memory), which is a failure.
    if (!result && mysql_field_count(mysql) != 0) {
        recordServerError(mysql);
        return false;
    }
    const std::uint64_t rows = result ? mysql_num_rows(result.get()) : mysql_affected_rows(mysql);
    if (!discardPendingResults(mysql)) {
        recordServerError(mysql);
        return false;
    }
    registry().lastRequest().affectedRows = rows;
    return true;
}

const std::string& lastErrorText() { return registry().lastRequest().errorText; }
unsigned lastErrorNumber() { return registry().lastRequest().errorNumber; }
std::uint64_t affectedRows() { return registry().lastRequest().affectedRows; }

int currentConnection() { return registry().currentConnection(); }
bool isConnected(int connection) { return registry().connection(connection) != nullptr; }

bool backslashesAreLiteral(int connection)
{
    const MYSQL* mysql = registry().connection(connection);
    return mysql && (mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

void openQuery(std::string_view query, std::string_view alias, int connection)
{
    const int number = registry().resolveConnection(connection);
    MYSQL* mysql = registry().connection(number);
    if (!mysql)
        throw OpenError("Not connected");
    if (mysql_real_query(mysql, query.data(), query.size()) != 0)
        throw OpenError(mysql_error(mysql));
    // The rows are received one by one into the area's own compact copy
    // rather than stored by the client library first: a large result then
    // takes about half the memory, and no time to build the library's copy.
    MYSQL_RES* receiving = mysql_use_result(mysql);
    ResultHandle result(receiving);
    if (!result && mysql_field_count(mysql) != 0)
        throw OpenError(mysql_error(mysql));
    std::unique_ptr<MysqlWorkArea> area;
    std::optional<OpenError> failure;
    if (result) {
        try {
            area = std::make_unique<MysqlWorkArea>(std::string(alias), number, mysql, result.get());
        } catch (const OpenError& error) {
            failure = error;
        }
        // Freeing the result also discards any rows the area did not read,
        // so that the connection can take the next statement.
        result.reset();
    }
    if (!discardPendingResults(mysql))
        throw OpenError(mysql_error(mysql));
    if (failure)
        throw *failure;
    // A statement without columns (an UPDATE) has run on the server; it just
    // has no rows to open.
    if (!area)
        throw OpenError("");
    if (!isValidAlias(alias))
        throw OpenError(standardText("Illegal characters in alias", "Alias con caracteres no válidos"));
    if (registry().areaOfAlias(alias) != 0)
        throw OpenError(standardText("Alias already in use", "Alias actualmente en uso"));
    registry().addArea(std::move(area));
}

int areaOfAlias(std::string_view alias) { return registry().areaOfAlias(alias); }

WorkArea* area(int areaNumber) { return registry().area(areaNumber); }

WorkArea* currentArea() { return registry().area(registry().currentAreaNumber()); }

int currentAreaNumber() { return registry().currentAreaNumber(); }

bool selectArea(int areaNumber) { return registry().selectArea(areaNumber); }

bool closeArea(int areaNumber) { return registry().closeArea(areaNumber); }

int closeAllAreas() { return registry().closeAllAreas(); }

} // namespace kiv::sqltab
