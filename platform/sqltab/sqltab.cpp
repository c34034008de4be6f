#include "sqltab/sqltab.h"

#include "core/text.h"
#include "core/text_table.h"
#include "sqltab/bounded_calls.h"
#include "sqltab/connect_attempt.h"
#include "sqltab/connection_pool.h"
#include "sqltab/driver_texts.h"
#include "sqltab/mysql_handles.h"
#include "sqltab/mysql_work_area.h"
#include "sqltab/node_history.h"
#include "sqltab/registry.h"
#include "sqltab/server_list.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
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

// A statement that gave up waiting: it was stopped on the server, or could
// not be, and either way it may have run. Always false, for the callers'
// returns.
bool recordEnding(bounded::Ending ending)
{
    Registry::LastRequest& record = registry().lastRequest();
    record.errorNumber = CR_SERVER_LOST;
    record.errorText = ending == bounded::Ending::Stopped
                           ? text(TextId::StatementStoppedAfter, secondsText(waitLimit()))
                           : bounded::description(ending);
    record.outcomeUnknown = true;
    NodeHistory::instance().changeMayBePending();
    return false;
}

// The server's error, or the loss of the connection after the statement was
// sent, which leaves open whether it ran. Always false.
bool recordStatementError(MYSQL* mysql)
{
    recordServerError(mysql);
    const unsigned number = registry().lastRequest().errorNumber;
    registry().lastRequest().outcomeUnknown = number == CR_SERVER_LOST || number == CR_SERVER_LOST_EXTENDED;
    if (registry().lastRequest().outcomeUnknown)
        NodeHistory::instance().changeMayBePending();
    return false;
}

// Reads the rows of a result being received that nobody wants, so that
// freeing it has nothing left to wait for.
void drainRows(bounded::Calls& calls, MYSQL_RES* result)
{
    MYSQL_ROW row = nullptr;
    while (calls.fetchRow(result, row) && row) {
    }
}

// Receives the rows of `result` to the last, each into `rows` as it arrives,
// or, without `rows`, each read off the connection and dropped. Raises
// OpenError when they stop coming (the wait limit passed, the connection was
// lost, the statement was killed) or the memory for them cannot be had.
void receiveRows(bounded::Calls& calls, MYSQL* mysql, MYSQL_RES* result, PackedRows* rows)
{
    const unsigned fieldCount = mysql_num_fields(result);
    try {
        for (;;) {
            MYSQL_ROW row = nullptr;
            if (!calls.fetchRow(result, row))
                throw OpenError(bounded::description(calls.ending()), CR_SERVER_LOST);
            if (!row)
                break;
            if (rows)
                rows->append(row, mysql_fetch_lengths(result), fieldCount);
        }
    } catch (const std::bad_alloc&) {
        throw OpenError(text(TextId::OutOfMemory));
    }
    // No more rows either means the end or that they stopped coming.
    if (mysql_errno(mysql) != 0)
        throw OpenError(mysql_error(mysql), mysql_errno(mysql));
}

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The login's answer tells the session's status before the server has run
// its init_connect, which may set another sql_mode; the answer to a
// statement tells it as it is. True once known.
bool learnSessionStatus(MYSQL* mysql, Registry::Session& session)
{
    static constexpr std::string_view kAsk = "SELECT @@SESSION.sql_mode";
    bounded::Calls calls(mysql, &session.login);
    ResultHandle result;
    if (calls.queryThenStore(kAsk, &result) != bounded::Reply::Ran || !result
        || calls.discardPendingResults() != bounded::Pending::Read)
        return false;
    session.statusKnown = true;
    return true;
}

// The first number of the note an UPDATE leaves ("Rows matched: 1  Changed:
// 0  Warnings: 0"): the rows its condition found. The note's words follow the
// server's message language, but its numbers keep their order. `otherwise`
// when there is no note (a DELETE, an INSERT of one row).
std::uint64_t foundRows(const char* info, std::uint64_t otherwise)
{
    if (!info)
        return otherwise;
    const char* digit = info;
    while (*digit && (*digit < '0' || *digit > '9'))
        ++digit;
    if (!*digit)
        return otherwise;
    std::uint64_t found = 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit)
        found = found * 10 + static_cast<std::uint64_t>(*digit - '0');
    return found;
}

// Whether a server of a list can take statements now. A Galera node that is
// not (cut off from the primary component, drained by its operator, still
// catching up after a stop) accepts the login and answers every statement
// with 1047; a server that is not a cluster node says so at once. The answer
// tells the session's status too, as any statement's does, so the session is
// not asked for its mode again: a list costs no round trip more than one
// server. `reason` says why not; `outsideACluster` is set for a server that
// is no cluster node.
bool takesStatements(MYSQL* mysql, const Login& login, unsigned& errorNumber, std::string& reason,
                     bool& outsideACluster)
{
    // Part of connecting: bounded as a connect is. A node that does not
    // answer is left (nothing of ours runs on it).
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(login.connectTimeout());
    const auto noAnswer = [&] { return text(TextId::NoAnswerWithin, secondsText(std::min(bound, waitLimit()))); };
    static constexpr std::string_view kAsk =
        "SELECT @@wsrep_on, @@wsrep_reject_queries, VARIABLE_NAME, VARIABLE_VALUE FROM "
        "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN ('WSREP_READY', 'WSREP_LOCAL_STATE')";
    outsideACluster = false;
    bounded::Calls calls(mysql, nullptr, bounded::Bound::within(bound));
    ResultHandle result;
    switch (calls.queryThenStore(kAsk, &result)) {
    case bounded::Reply::Ran: break;
    case bounded::Reply::Refused:
        errorNumber = mysql_errno(mysql);
        // Not a server that knows of clusters at all (no such variable or
        // table): it takes statements as any single server does.
        if (errorNumber != ER_UNKNOWN_COM_ERROR) {
            outsideACluster = true;
            return true;
        }
        reason = text(TextId::NodeNotReady, mysql_error(mysql));
        return false;
    case bounded::Reply::NoReply:
        errorNumber = CR_SERVER_LOST;
        reason = noAnswer();
        return false;
    }
    if (!result || calls.discardPendingResults() != bounded::Pending::Read) {
        errorNumber = CR_SERVER_LOST;
        reason = mysql_error(mysql);
        return false;
    }
    bool wsrepOn = false;
    std::string rejects = "?";
    std::string ready = "?";
    std::string state = "?";
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        wsrepOn = row[0] && std::string_view(row[0]) == "1";
        rejects = row[1] ? row[1] : "";
        const std::string_view name = row[2] ? row[2] : "";
        (name == "WSREP_READY" ? ready : state) = row[3] ? row[3] : "";
    }
    if (!wsrepOn) {
        outsideACluster = true;
        return true;
    }
    // Synced is state 4; a donor or a joiner may lag behind the cluster. A
    // node its operator drains still answers a statement that reads no
    // table, such as this one, and refuses all others.
    if (ready == "ON" && state == "4" && rejects == "NONE")
        return true;
    errorNumber = ER_UNKNOWN_COM_ERROR;
    reason = text(TextId::NodeNotReady,
                  "wsrep_ready " + ready + ", wsrep_local_state " + state + ", wsrep_reject_queries " + rejects);
    return false;
}

// Makes the session's reads wait until the node has applied every change
// the cluster committed before them. Asked after a change whose outcome is
// not known, and on a node other than the one a change was made on: the
// change may be committed on another node, or still on its way to this one,
// and a list read at once would show it not made. Reads
// then stay as bounded as any statement; should the setting fail, they are
// as they always are.
void readAfterTheClustersCommits(MYSQL* mysql, const Login& login)
{
    static constexpr std::string_view kCausalReads = "SET SESSION wsrep_sync_wait = 1";
    bounded::Calls(mysql, &login).queryThenStore(kCausalReads, nullptr);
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

// Why an area cannot be opened under `alias` now, illegal characters first;
// nothing when it can.
std::optional<TextId> refusalOf(std::string_view alias)
{
    if (!isValidAlias(alias))
        return TextId::IllegalAlias;
    if (registry().areaOfAlias(alias) != 0)
        return TextId::AliasInUse;
    return std::nullopt;
}

} // namespace

std::string serverSettingError(std::string_view server)
{
    if (holdsNul(server))
        return text(TextId::SettingHoldsNul);
    return parseServerList(server).error;
}

int connect(std::string_view backend, std::string_view server, std::string_view user, std::string_view password,
            std::string_view database)
{
    registry().clearLastRequest();
    if (!sameName(backend, kBackendName))
        return 0;
    // The client library takes C strings and would connect with the part
    // before the NUL: as another user, or with another password.
    if (holdsNul(server) || holdsNul(user) || holdsNul(password) || holdsNul(database)) {
        registry().lastRequest().errorNumber = CR_UNKNOWN_ERROR;
        registry().lastRequest().errorText = text(TextId::SettingHoldsNul);
        return 0;
    }

    const ServerList servers = parseServerList(server);
    if (!servers.error.empty()) {
        registry().lastRequest().errorNumber = CR_UNKNOWN_HOST;
        registry().lastRequest().errorText = servers.error;
        return 0;
    }
    const ClientOptions options = readOptionFiles(clientGroups());
    if (!options.error.empty()) {
        registry().lastRequest().errorNumber = CR_UNKNOWN_ERROR;
        registry().lastRequest().errorText = options.error;
        return 0;
    }

    NodeHistory& history = NodeHistory::instance();
    const bool list = servers.entries.size() > 1;
    // Whether the connection to `entry` can be used: a node of a list must
    // be able to take statements (the question tells the session's status
    // too). Closes it when not.
    const auto admitted = [&](ConnectionHandle& handle, const Login& login, const ServerEntry& entry,
                              unsigned& errorNumber, std::string& reason, bool& statusKnown) {
        if (list && !history.knownOutsideACluster(entry)) {
            bool outsideACluster = false;
            statusKnown = takesStatements(handle.get(), login, errorNumber, reason, outsideACluster);
            if (outsideACluster)
                history.outsideACluster(entry);
            if (!statusKnown) {
                handle.reset();
                return false;
            }
            // A change not answered may be on its way to any node; one made
            // on another node may not have reached this one yet.
            const bool pending = !outsideACluster && history.takeChangeMayBePending();
            if (!outsideACluster && (pending || history.mayLagBehindTheLastChange(entry))) {
                readAfterTheClustersCommits(handle.get(), login);
                history.caughtUp(entry);
            }
        }
        history.succeeded(entry);
        return true;
    };
    const auto registered = [&](ConnectionHandle handle, Login login, const std::string& settings, bool statusKnown) {
        const int number = registry().addConnection(std::move(handle), std::move(login));
        registry().session(number)->statusKnown = statusKnown;
        registry().session(number)->settings = settings;
        return number;
    };

    // The entries in order, as a new login takes them: the first that
    // accepts, and that can take statements, is used, entries that failed
    // lately last. For each, a connection of the same settings that an
    // earlier user closed is taken first: a kept connection to a later entry
    // is never preferred to an earlier one a new login would try. When none
    // does, the error names each entry's failure (a single entry's as it
    // stands). Each entry is given the connect timeout, kept connections
    // tried and new attempt together.
    ConnectionPool& pool = ConnectionPool::instance();
    const std::string settings = ConnectionPool::settingsOf(
        server, Login{"", 0, std::string(user), std::string(password), std::string(database), options});
    std::string failures;
    for (const std::size_t index : history.order(servers.entries)) {
        const ServerEntry& entry = servers.entries[index];
        Login login{entry.host, entry.port, std::string(user), std::string(password), std::string(database), options};
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(login.connectTimeout());
        const auto deadline = ConnectionPool::Clock::now() + std::min(timeout, waitLimit());
        while (std::optional<ConnectionPool::Taken> taken = pool.take(settings, entry.host, entry.port, deadline)) {
            unsigned errorNumber = 0;
            std::string reason;
            bool statusKnown = false;
            if (admitted(taken->handle, taken->login, entry, errorNumber, reason, statusKnown))
                return registered(std::move(taken->handle), std::move(taken->login), settings, statusKnown);
            pool.dropServer(entry.host, entry.port);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ConnectionPool::Clock::now());
        ConnectResult attempt;
        if (left.count() > 0) {
            attempt = connectWithin(login, left, timeout);
        } else {
            // The kept connections took the whole timeout: the server stopped
            // answering on a connection it had.
            attempt.errorNumber = CR_SERVER_LOST;
            attempt.errorText = text(TextId::NoAnswerWithin, secondsText(std::min(timeout, waitLimit())));
        }
        bool statusKnown = false;
        if (attempt.handle
            && admitted(attempt.handle, login, entry, attempt.errorNumber, attempt.errorText, statusKnown))
            return registered(std::move(attempt.handle), std::move(login), settings, statusKnown);
        history.failed(entry);
        // The connections kept to it would fail the same way, each costing
        // its own wait.
        pool.dropServer(entry.host, entry.port);
        registry().lastRequest().errorNumber = attempt.errorNumber;
        if (!list) {
            failures = std::move(attempt.errorText);
        } else {
            if (!failures.empty())
                failures += "\n";
            failures += entry.text + ": " + attempt.errorText;
        }
    }
    registry().lastRequest().errorText = std::move(failures);
    return 0;
}

bool disconnect(int connection)
{
    registry().clearLastRequest();
    ConnectionHandle handle;
    Registry::Session session;
    if (!registry().closeConnection(connection, &handle, &session))
        return false;
    ConnectionPool::instance().handBack(std::move(handle), std::move(session.login), std::move(session.settings));
    return true;
}

void closeIdleConnections() { ConnectionPool::instance().closeAll(); }

bool execute(std::string_view statement, int connection)
{
    registry().clearLastRequest();
    MYSQL* mysql = registry().connection(connection);
    if (!mysql)
        return false;
    Registry::Session& session = *registry().session(connection);
    bounded::Calls calls(mysql, &session.login);
    ResultHandle result;
    switch (calls.queryThenStore(statement, &result)) {
    case bounded::Reply::Ran: break;
    case bounded::Reply::Refused: return recordStatementError(mysql);
    case bounded::Reply::NoReply: return recordEnding(calls.ending());
    }
    // No result although the statement has columns: the rows never arrived
    // (out of memory), which is a failure. The error number decides too: a
    // connection lost while the rows came in leaves no field count behind.
    if (!result && (mysql_field_count(mysql) != 0 || mysql_errno(mysql) != 0))
        return recordStatementError(mysql);
    const std::uint64_t rows = result ? mysql_num_rows(result.get()) : mysql_affected_rows(mysql);
    // Read now: the next result below would replace the note.
    const std::uint64_t matched = result ? rows : foundRows(mysql_info(mysql), rows);
    switch (calls.discardPendingResults()) {
    case bounded::Pending::Read: break;
    case bounded::Pending::Failed: return recordStatementError(mysql);
    case bounded::Pending::NotFinished: return recordEnding(calls.ending());
    }
    session.statusKnown = true;
    // A statement without rows may have changed something, which the nodes
    // of a cluster other than this one apply a moment later.
    if (!result)
        NodeHistory::instance().changeMadeOn(session.login.host, session.login.port);
    registry().lastRequest().affectedRows = rows;
    registry().lastRequest().matchedRows = matched;
    return true;
}

const std::string& lastErrorText() { return registry().lastRequest().errorText; }
bool lastOutcomeUnknown() { return registry().lastRequest().outcomeUnknown; }
unsigned lastErrorNumber() { return registry().lastRequest().errorNumber; }
std::uint64_t affectedRows() { return registry().lastRequest().affectedRows; }
std::uint64_t matchedRows() { return registry().lastRequest().matchedRows; }

int currentConnection() { return registry().currentConnection(); }
bool isConnected(int connection) { return registry().connection(connection) != nullptr; }

bool backslashesAreLiteral(int connection)
{
    MYSQL* mysql = registry().connection(connection);
    if (!mysql)
        return false;
    Registry::Session& session = *registry().session(connection);
    if (!session.statusKnown && !learnSessionStatus(mysql, session))
        return false;
    unsigned int status = 0;
    if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
        return false;
    return (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

void openQuery(std::string_view query, std::string_view alias, int connection)
{
    const int number = registry().resolveConnection(connection);
    MYSQL* mysql = registry().connection(number);
    if (!mysql)
        throw OpenError(text(TextId::NotConnected));
    Registry::Session& session = *registry().session(number);
    bounded::Calls calls(mysql, &session.login);
    int failed = 0;
    if (!calls.query(query, failed))
        throw OpenError(bounded::description(calls.ending()), CR_SERVER_LOST);
    if (failed != 0)
        throw OpenError(mysql_error(mysql), mysql_errno(mysql));
    // The rows are received one by one into the area's own compact copy
    // rather than stored by the client library first: a large result then
    // takes about half the memory, and no time to build the library's copy.
    MYSQL_RES* receiving = mysql_use_result(mysql);
    ResultHandle result(receiving);
    if (!result && mysql_field_count(mysql) != 0)
        throw OpenError(mysql_error(mysql), mysql_errno(mysql));
    // Known before the first row arrives: rows that the open would throw away
    // are not kept. The errors of the statement itself still come first.
    const std::optional<TextId> aliasRefusal = refusalOf(alias);
    std::unique_ptr<MysqlWorkArea> area;
    std::optional<OpenError> failure;
    if (result) {
        try {
            area = std::make_unique<MysqlWorkArea>(std::string(alias), number, result.get());
            PackedRows rows;
            receiveRows(calls, mysql, result.get(), aliasRefusal ? nullptr : &rows);
            area->holdRows(std::move(rows));
        } catch (const OpenError& error) {
            failure = error;
            // Freeing the result reads the rows the area did not, so that
            // the connection can take the next statement; read them here,
            // where the wait is bounded.
            drainRows(calls, result.get());
        }
        result.reset();
    }
    switch (calls.discardPendingResults()) {
    case bounded::Pending::Read: break;
    case bounded::Pending::Failed: throw OpenError(mysql_error(mysql), mysql_errno(mysql));
    case bounded::Pending::NotFinished: throw OpenError(bounded::description(calls.ending()), CR_SERVER_LOST);
    }
    if (failure)
        throw *failure;
    session.statusKnown = true;
    // A statement without columns (an UPDATE) has run on the server; it just
    // has no rows to open.
    if (!area)
        throw OpenError("");
    if (aliasRefusal)
        throw OpenError(text(*aliasRefusal));
    registry().addArea(std::move(area));
}

int areaOfAlias(std::string_view alias) { return registry().areaOfAlias(alias); }

WorkArea* area(int areaNumber) { return registry().area(areaNumber); }

std::uint64_t areaSerial(int areaNumber) { return registry().areaSerial(areaNumber); }

WorkArea* currentArea() { return registry().area(registry().currentAreaNumber()); }

int currentAreaNumber() { return registry().currentAreaNumber(); }

bool selectArea(int areaNumber) { return registry().selectArea(areaNumber); }

bool closeArea(int areaNumber) { return registry().closeArea(areaNumber); }

int closeAllAreas() { return registry().closeAllAreas(); }

PackedRows takeRows(const WorkArea& area)
{
    MysqlWorkArea* held = registry().areaAt(&area);
    return held ? held->takeRows() : PackedRows();
}

} // namespace kiv::sqltab
