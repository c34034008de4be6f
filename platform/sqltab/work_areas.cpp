// Work areas: a query opened as one (its rows received into the area as
// they arrive, each wait bounded by the wait limit: bounded_calls.h), and
// the areas' numbers, aliases and selection, which the registry keeps. All
// on the caller's thread.

#include "sqltab/sqltab.h"

#include "core/text_table.h"
#include "sqltab/bounded_calls.h"
#include "sqltab/mysql_handles.h"
#include "sqltab/mysql_work_area.h"
#include "sqltab/registry.h"

#include <errmsg.h>
#include <mysql.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace kiv::sqltab {

namespace {

Registry& registry() { return Registry::instance(); }

// Rows that keep coming leave no wait in which the windows get their turn:
// the reader gives it to them every so many rows, at most this often.
constexpr std::uint64_t kRowsBetweenLooks = 1024;
constexpr std::chrono::milliseconds kWindowsEvery{100};

// The error of a call that was given up.
OpenError givenUp(const bounded::Calls& calls)
{
    return OpenError(bounded::description(calls.ending()), CR_SERVER_LOST,
                     calls.ending() == bounded::Ending::StoppedByUser);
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
void receiveRows(bounded::Calls& calls, MYSQL* mysql, const Login& login, MYSQL_RES* result, PackedRows* rows)
{
    using Clock = std::chrono::steady_clock;
    const unsigned fieldCount = mysql_num_fields(result);
    std::uint64_t& received = bounded::readState().rows;
    Clock::time_point looked = Clock::now();
    try {
        for (;;) {
            MYSQL_ROW row = nullptr;
            if (!calls.fetchRow(result, row))
                throw givenUp(calls);
            if (!row)
                break;
            if (rows)
                rows->append(row, mysql_fetch_lengths(result), fieldCount);
            if (++received % kRowsBetweenLooks == 0 && Clock::now() - looked >= kWindowsEvery) {
                bounded::letWindowsRepaint();
                looked = Clock::now();
                if (bounded::takeUserStop()) {
                    const bounded::Ending ending = bounded::stopBetweenWaits(mysql, login);
                    throw OpenError(bounded::description(ending), CR_SERVER_LOST,
                                    ending == bounded::Ending::StoppedByUser);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        throw OpenError(text(TextId::OutOfMemory));
    }
    // No more rows either means the end or that they stopped coming.
    if (mysql_errno(mysql) != 0)
        throw OpenError(mysql_error(mysql), mysql_errno(mysql));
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

void openQuery(std::string_view query, std::string_view alias, int connection)
{
    const int number = registry().resolveConnection(connection);
    MYSQL* mysql = registry().connection(number);
    if (!mysql)
        throw OpenError(text(TextId::NotConnected));
    Registry::Session& session = *registry().session(number);
    const bounded::ReadInProgress reading;
    bounded::Calls calls(mysql, &session.login);
    int failed = 0;
    if (!calls.query(query, failed))
        throw givenUp(calls);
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
            receiveRows(calls, mysql, session.login, result.get(), aliasRefusal ? nullptr : &rows);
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
    case bounded::Pending::NotFinished: throw givenUp(calls);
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

ReadProgress readProgress()
{
    const bounded::ReadState& state = bounded::readState();
    return ReadProgress{state.open, state.rows, state.since};
}

void stopRead()
{
    if (bounded::ReadState& state = bounded::readState(); state.open)
        state.stopAsked = true;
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
