#pragma once

// The item behind a row of the stock list: the condition that addresses it on
// the server, and the update of its columns.

#include "kivsql/value.h"

#include <string>
#include <string_view>

namespace kiv::app {
class ScopedSql;
}

namespace kiv::app::stock {

// The row condition for a code text on the connected object's session:
// code = "<text>", the text escaped for that session, so that it matches
// that text and nothing else even when another program made code a text
// column and stored quotes or backslashes in it. The server compares the
// quoted text with a numeric column as a number, so leading zeros and the
// blanks of an untrimmed cell do not matter; the program's own digit codes
// need no escaping and go as they are shown.
std::string rowCondition(ScopedSql& sql, std::string_view codeText);

// How an update writes a text value that begins with the class's no-quote
// marker: as the data the user typed, or as the SQL expression that the
// program itself wrote ("@ price * 1.10").
enum class Texts { Data, Expressions };

// How a write of the stock window ended.
enum class WriteOutcome {
    Done,     // the server ran it
    Refused,  // nothing was written: no connection, or the server refused it
    Unknown,  // sent and not answered: it may or may not have run
    NotFound, // an update that matched no row
};

// Updates kivtest with the columns on the row of that code, through an SQL
// object of its own that is destroyed on every exit. Done when a row had that
// code, changed or not. Refused or Unknown when the class reported a failure
// (after a failed UPDATE the list has been read again:
// reloadAfterFailedWrite). NotFound when no row had that code (deleted
// meanwhile, or a code that reads as no stored value): then the list has
// been refreshed, the selected row selected again and the user told with
// showNotFound(), so the caller just ends.
WriteOutcome updateItem(std::string_view codeText, ColumnMap columns, Texts texts);

} // namespace kiv::app::stock
