#pragma once

// The SQL table driver: numbered MySQL connections, statement execution with a
// process-wide last-request record, and query results opened as work areas.
//
// All state is process-wide and used from the GUI thread only. Connections are
// numbered from 1; a new one takes the lowest free number and becomes current;
// number 0 in a request means the current connection.

#include "core/value.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kiv::sqltab {

inline constexpr std::string_view kDriverName = "SQLTAB";
inline constexpr std::string_view kBackendName = "MYSQL";

// The one error the driver raises: a failed open of a query. Its description
// is what the caller reports; no work area is left open.
class OpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    const char* description() const noexcept { return what(); }
};

// How long the driver waits for the server to answer before it gives up: 30 s
// unless the environment variable KIVSQL_WAIT_SECONDS gives another number
// of seconds. A connect gives up then; a statement is stopped on the server
// (its connection killed from a second one), so that nothing of it runs
// afterwards, and fails with a description that says so. Waiting rows that
// keep coming never give up: the limit is on silence, not on the whole call.
void setWaitLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds waitLimit();

// Called again and again while the driver waits on the server for longer
// than a moment, so that the program's windows can repaint. It must not use
// the driver.
void setIdleHook(std::function<void()> hook);

// Connects with port 0, no socket and no flags (the client library finds the
// local socket itself), character set utf8mb4, and with the client library's
// LOAD DATA LOCAL switched off: the server can never ask for a local file.
// Returns the new connection's number, or 0 on failure; the failure's number
// and text stay in the last-request record (also when a value holds a NUL
// byte, which the client library would cut the value at). Clears the
// last-request record first.
int connect(std::string_view backend, std::string_view server, std::string_view user, std::string_view password,
            std::string_view database);

// Closes a connection. False, and nothing closed, while a work area of it is
// open or when it is not open. Clears the last-request record first.
bool disconnect(int connection);

// Runs a statement and stores and frees any result. True when the server ran
// it; the record's affected rows are the rows returned, else the server's
// affected rows. False with the server's error in the record, or with no text
// at all when the connection is not open.
bool execute(std::string_view statement, int connection);

// The process-wide last-request record.
const std::string& lastErrorText();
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

// A result held in memory with a row cursor. Fields are found by column name
// (case ignored). Past the last row (at once when there is none) eof() is true
// and fields give the empty value of their column's type.
class WorkArea {
public:
    virtual ~WorkArea() = default;
    virtual const std::string& alias() const = 0;
    virtual int connection() const = 0;

    virtual std::size_t rowCount() const = 0;
    virtual std::size_t recordNumber() const = 0; // 1-based; rowCount()+1 past the end
    virtual bool eof() const = 0;
    // Both stop at row 1 and at the position past the last row.
    virtual void skip(long rows = 1) = 0;
    virtual void goTo(std::size_t recordNumber) = 0;

    virtual std::size_t columnCount() const = 0;
    virtual const std::string& columnName(std::size_t index) const = 0;
    // Index of the first column of that name, case ignored; -1 when none.
    virtual int columnIndex(std::string_view name) const = 0;
    // The kind of value the column's fields give: Text, LongText, Number,
    // Date or DateTime. An unknown index is an error (std::out_of_range).
    virtual Kind columnKind(std::size_t index) const = 0;
    // The decimals of every number of the column (0 for integer columns,
    // the declared scale for DECIMAL), or -1 when each number keeps those of
    // its text (FLOAT and DOUBLE without a declared scale) or the column
    // holds no numbers.
    virtual int columnDecimals(std::size_t index) const = 0;

    // The field of the current row as a value of its column's kind; SQL NULL
    // gives the absent value. An unknown name or index is an error
    // (std::out_of_range); so is a number too large for Decimal, such as a
    // DOUBLE of 1e300 (std::range_error).
    virtual Value field(std::string_view name) const = 0;
    virtual Value field(std::size_t index) const = 0;

    // The raw text the server sent for the field, with no conversion; empty
    // past the end. isNull tells SQL NULL apart from "" (false past the end).
    virtual std::string_view fieldText(std::size_t index) const = 0;
    virtual bool isNull(std::size_t index) const = 0;
};

// Runs the query, then takes the alias, holds all rows and makes the new area
// current on row 1. Raises OpenError with the description "Not connected",
// the server's text (empty when the statement gives no rows), "Invalid field
// type", "Alias already in use" or "Illegal characters in alias" (the last two
// in the process language). Does not change the last-request record's
// affected rows.
void openQuery(std::string_view query, std::string_view alias, int connection);

// The area open under an alias (case ignored), or 0. Area numbers are 1 or more.
int areaOfAlias(std::string_view alias);

// The area with that number, or nullptr.
WorkArea* area(int areaNumber);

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

} // namespace kiv::sqltab
