#pragma once

// The SQL table driver: numbered MySQL connections, statement execution with a
// process-wide last-request record, and query results opened as work areas.
//
// All state is process-wide. The operations below are called from the GUI
// thread; behind them a connect attempt runs on a thread of its own (so that
// its wait is bounded and the windows repaint), and a janitor thread closes
// connections kept open past their idle time (connection_pool.h).
// Connections are numbered from 1; a new one takes the lowest free number and
// becomes current; number 0 in a request means the current connection.

#include "core/packed_rows.h"
#include "kivsql/value.h"
#include "kivsql/work_area.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kiv::sqltab {

inline constexpr std::string_view kBackendName = "MYSQL";

// The one error the driver raises: a failed open of a query. Its description
// is what the caller reports; no work area is left open.
class OpenError : public std::runtime_error {
public:
    explicit OpenError(const std::string& description, unsigned number = 0, bool stoppedByUser = false)
        : std::runtime_error(description), number_(number), stoppedByUser_(stoppedByUser)
    {}
    const char* description() const noexcept { return what(); }
    // The server's or the client library's error number; 0 for the
    // driver's own errors (alias, field type, not connected).
    unsigned number() const noexcept { return number_; }
    // The user stopped the read (stopRead()); it was stopped on the server.
    bool stoppedByUser() const noexcept { return stoppedByUser_; }

private:
    unsigned number_;
    bool stoppedByUser_;
};

// How long the driver waits for the server to answer before it gives up: 30 s
// unless the environment variable KIVSQL_WAIT_SECONDS gives another number
// of seconds. A connect gives up then; a statement is stopped on the server
// (its connection killed from a second one), so that nothing of it runs
// afterwards, and fails with a description that says so. Waiting rows that
// keep coming never give up: the limit is on silence, not on the whole call.
// A limit under a millisecond counts as one, one over a year as a year.
void setWaitLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds waitLimit();

// Called again and again while the driver waits on the server for longer
// than a moment, so that the program's windows can repaint. It must not use
// the driver.
void setIdleHook(std::function<void()> hook);

// The read that openQuery has in progress, for the idle hook: whether one is
// open, the rows received so far, and since when. Rows that keep coming give
// the hook its turn a few times a second too.
struct ReadProgress {
    bool open = false;
    std::uint64_t rows = 0;
    std::chrono::steady_clock::time_point since;
};
ReadProgress readProgress();

// Asks, from the idle hook, that the read in progress be stopped: it is
// stopped on the server as a statement is at the wait limit, and openQuery
// fails with an OpenError whose stoppedByUser() is true. Nothing happens
// without a read in progress: a write is never stopped this way.
void stopRead();

// Connects to the server setting (a host, host:port, [address]:port, or a
// list of them tried in order; empty or "localhost" the local socket, which
// the client library finds itself) with what the user's MySQL option files
// say (port, TLS, timeouts), character set utf8mb4, and with the client
// library's LOAD DATA LOCAL switched off: the server can never ask for a
// local file. A connection kept open from an earlier one is taken only
// through a re-login on it (connection_pool.h).
// Returns the new connection's number, or 0 on failure; the failure's number
// and text stay in the last-request record (also when a value holds a NUL
// byte, which the client library would cut the value at). Clears the
// last-request record first.
int connect(std::string_view backend, std::string_view server, std::string_view user, std::string_view password,
            std::string_view database);

// Why connect would refuse the server setting without trying it (an entry
// of the list that is no host, or a port that is no port, a NUL byte), in
// the words connect gives; "" for a setting it would try.
std::string serverSettingError(std::string_view server);

// Closes a connection. False, and nothing closed, while a work area of it is
// open or when it is not open. Clears the last-request record first. The
// connection itself is kept open for a while, reset, for the next connect
// with the same settings (connection_pool.h); the number is free at once.
bool disconnect(int connection);

// Closes the connections kept open for later connects.
void closeIdleConnections();

// Runs a statement and stores and frees any result. True when the server ran
// it; the record's affected rows are the rows returned, else the server's
// affected rows. False with the server's error in the record, or with no text
// at all when the connection is not open.
bool execute(std::string_view statement, int connection);

// The process-wide last-request record.
const std::string& lastErrorText();
// True when the last execute() failed after its statement had gone to the
// server without an answer that tells how it ended: the wait limit passed
// (the statement was stopped, or could not be), or the connection was lost.
// On a cluster a write stopped that way may still be committed, and on any
// server the answer of a committed one may be what got lost.
bool lastOutcomeUnknown();
unsigned lastErrorNumber();
std::uint64_t affectedRows();
// The rows the last statement found: for an UPDATE the rows its condition
// matched (the first count of the server's "Rows matched: n  Changed: m"
// note, in whatever language the server writes it), changed or not; for
// every other statement the affected rows.
std::uint64_t matchedRows();

int currentConnection();
bool isConnected(int connection);

// True when the session of that connection (0: the current one) reads a
// backslash inside a quoted text as itself (sql_mode NO_BACKSLASH_ESCAPES)
// now. Each statement's answer tells the session's mode, so a SET of it is
// seen at once; the login's answer does not (the server's init_connect runs
// after it), so before the first statement of a connection the session is
// asked once. False when the connection is not open or does not answer.
bool backslashesAreLiteral(int connection);

// The driver's areas are the work areas of the public interface.
using WorkArea = kiv::WorkArea;

// Runs the query, then takes the alias, holds all rows and makes the new area
// current on row 1. Raises OpenError with the description "Not connected",
// the server's text (empty when the statement gives no rows), "Invalid field
// type", "Alias already in use" or "Illegal characters in alias" (the last two
// in the process language). Where several apply, the first of this order is
// raised: not connected; the server's refusal of the query; a column of a
// type the driver cannot hold; a later result of the statement that failed
// (a CALL that fails part way); rows that stopped coming; no rows; illegal
// characters; alias in use. The query runs on the server whatever the
// alias; under an alias that will be refused, its rows are read off the
// connection as they come and none is kept. Does not change the
// last-request record's affected rows.
void openQuery(std::string_view query, std::string_view alias, int connection);

// The area open under an alias (case ignored), or 0. Area numbers are 1 or more.
int areaOfAlias(std::string_view alias);

// The area with that number, or nullptr.
WorkArea* area(int areaNumber);
// A number that no other area of the process ever had (an area's address
// may be reused once it is closed); 0 when no area has that number.
std::uint64_t areaSerial(int areaNumber);

// The current area, or nullptr when none is current.
WorkArea* currentArea();
int currentAreaNumber();
bool selectArea(int areaNumber);

// Closes the area and frees its alias. The current area stays current; when
// the closed area was the current one, none is current afterwards. False when
// no such area is open.
bool closeArea(int areaNumber);

// Closes every open work area; returns how many.
int closeAllAreas();

// Gives the rows of `area`, an open area of the driver, away as they are
// stored, without copying them (core/row_handover.h): each holds
// columnCount() fields in the order of the columns. The area keeps its
// columns, is left with no rows (at eof) and closes as before. Nothing for
// an area the driver does not hold.
PackedRows takeRows(const WorkArea& area);

} // namespace kiv::sqltab
