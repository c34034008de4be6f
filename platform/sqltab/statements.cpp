// Statements: running one for its outcome (execute) and the process-wide
// last-request record it leaves, and the session's status that the text of
// a statement may depend on. Each call on the connection is bounded by the
// wait limit (bounded_calls.h), on the caller's thread. A query opened as a
// work area is in work_areas.cpp.

#include "sqltab/sqltab.h"

#include "core/text.h"
#include "core/text_table.h"
#include "sqltab/bounded_calls.h"
#include "sqltab/driver_texts.h"
#include "sqltab/mysql_handles.h"
#include "sqltab/node_history.h"
#include "sqltab/registry.h"

#include <errmsg.h>
#include <mysql.h>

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

} // namespace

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

} // namespace kiv::sqltab
