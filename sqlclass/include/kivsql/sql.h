#pragma once

// SQL: one MySQL connection behind a handful of methods. It connects, runs
// statements given as text or built from a table name, a condition and a
// column map, opens the rows of a query as a named work area, and reports
// each failure through its result, its error state (lError, cErrorDesc) and,
// while lShowMsgs is on, an exclamation box with texts from its message
// catalogue. Use on the GUI thread only, and only once the main window has
// been defined (the progress window is owned by it).

#include "kivsql/export.h"
#include "kivsql/value.h"
#include "kivsql/work_area.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class KIVSQL_EXPORT SQL {
public:
    SQL() = default;
    // Ends what Destroy ends (the object's work areas, then its connection)
    // when the caller did not: an object that goes out of scope leaves
    // nothing open. Never throws.
    ~SQL();
    // One object, one connection: a copy would close the other's connection.
    SQL(const SQL&) = delete;
    SQL& operator=(const SQL&) = delete;

    // Makes the object ready: members at their defaults, the catalogue of the
    // process language (English when the language is none of the twelve),
    // the shared message window present. Returns the object itself.
    SQL& New();

    // Connects with server, user, password and database. False, with
    // cErrorDesc set to the catalogue's "connection failed" text, when no
    // connection could be made.
    bool Connect(std::string_view server, std::string_view user, std::string_view password, std::string_view database);

    // Runs the query and opens its rows as the work area `alias`, current and
    // on its first row. False with the open's error description (the server's
    // text, "" for a statement without rows, "Not connected", the alias
    // errors) when it failed; no area is then left open.
    bool Select(std::string_view query, std::string_view alias);

    // Build "INSERT INTO <cTable> SET ...", "UPDATE <cTable> SET ...WHERE
    // <cWhere>" and "DELETE FROM <cTable> WHERE <cWhere>" from a column map
    // and run them. False when an argument is of the wrong kind, a column
    // value cannot be written (nothing is sent then), or the server refused
    // the statement. Text values are quoted with "'" doubled, and "\"
    // doubled too unless the server of the object's connection reads a
    // backslash as itself (sql_mode NO_BACKSLASH_ESCAPES): there it is
    // written once, so that it is stored once.
    bool Insert(const Value& cTable, const Value& aHash);
    bool Update(const Value& cTable, const Value& cWhere, const Value& aHash);
    bool Delete(const Value& cTable, const Value& cWhere);

    // Without an argument runs the built statement (its last comma removed,
    // the condition of the last Update appended); with one runs that text
    // unchanged. False with the server's error text, or the catalogue's
    // "undefined error" text when the driver gave none.
    bool Exec();
    bool Exec(std::string_view statement);

    // Rows affected by the last statement the driver ran in this process.
    std::uint64_t AffectedRows();

    // Rows the last statement found: for an UPDATE the rows its condition
    // matched, whether or not it changed them (a price of 0.00 raised by 10%
    // stays 0.00 but was found); for other statements AffectedRows().
    std::uint64_t MatchedRows();

    // The text as it goes between two `quote` characters in a statement on
    // this object's connection, read back by the server as exactly that text:
    // the quote doubled, a backslash doubled unless the session reads it as
    // itself (sql_mode NO_BACKSLASH_ESCAPES) at this moment. For conditions
    // built from outside text, such as a key read from a grid cell.
    std::string EscapeText(std::string_view text, char quote = '\'') const;

    // Closes the connection unless a work area of it is still open.
    void Disconnect();

    // Closes every open work area whose alias this object opened; returns how many.
    int CloseAreas();

    // The work area this object opened under `alias` (case ignored) with
    // Select, where its reader left it; nullptr for an alias this object did
    // not open, for one closed since, and for another object's area under
    // the same alias. The area is the driver's current one after Select, so
    // this is a way to reach it, not another area.
    WorkArea* Area(std::string_view alias) const;

    // Closes the object's work areas, then its connection, and ends the
    // object: later calls send nothing, show nothing and return false.
    void Destroy();

    // How long every object waits for a server that does not answer before it
    // gives up (30 s unless the environment variable KIVSQL_WAIT_SECONDS says
    // otherwise): a connect then fails, and a statement is stopped on the
    // server and fails, so that nothing of it runs later. Rows that keep
    // coming are never cut off; the limit is on silence. It is kept between
    // a millisecond and a year.
    static void SetWaitLimit(std::chrono::milliseconds limit);

    // Why Connect would refuse this server setting without trying it (an
    // entry of a list that is no host, a port that is no number from 1 to
    // 65535, an empty entry of a list), in Connect's words; "" for a setting
    // Connect would try. For a settings dialog that should not store a
    // setting that cannot work.
    static std::string ServerSettingError(std::string_view cServer);

    // Settings, read and assigned directly.
    bool lShowMsgs = true;          // progress window and error boxes
    bool lTrace = false;            // write each statement to "trace.log"
    std::string cMsgLang;           // catalogue language; read only by New
    std::string cNoQuoteChar = "@"; // a text value starting with it is written as raw SQL

    // Error state of the last operation.
    bool lError() const;
    const std::string& cErrorDesc() const;
    // The server's (or the client library's) error number behind cErrorDesc,
    // such as 1062 for a duplicate key; 0 after a success and for the
    // class's own errors (catalogue entries, "Not connected", alias errors).
    unsigned nErrorNumber() const;
    // Why the object's last Connect failed, in the client library's (or the
    // driver's) words, such as "Access denied for user ..." or the failure of
    // each server of a list; "" after a Connect that succeeded. Connect's
    // error box shows it under cErrorDesc, which stays the catalogue's
    // "connection failed" text.
    const std::string& cErrorDetail() const;

    bool isDestroyed() const { return destroyed_; }

    // True when the last operation failed after its statement was sent and
    // its outcome is not known (stopped at the wait limit, or the connection
    // lost before the answer): the server may have run it. False when the
    // server refused it, or it was never sent.
    bool lOutcomeUnknown() const { return lOutcomeUnknown_; }

    // True when the last Select failed because the user stopped it: a read
    // that has run for more than half a second offers a Cancel button in the
    // progress window, which stops its statement on the server. No error box
    // is shown for it; cErrorDesc says that the read was cancelled.
    bool lStoppedByUser() const { return lStoppedByUser_; }

    // A line the error box shows under the error where the caller knows what
    // the user can do about it: after a failure with that error number (1146:
    // the table does not exist), or with number 0 after any failure that has
    // no line of its own. The line is shown only; cErrorDesc stays the
    // error's own description.
    void SetErrorHint(unsigned nNumber, std::string cLine);

private:
    // Tests reach ShowMessage and the message window's name through it.
    friend class SqlTestAccess;

    bool Field(const std::string& column, const Value& value);
    // Adds every column of the map to the statement begun in cCommandBuffer
    // and runs it, unless a Field failed. Returns !lError().
    bool fieldsThenExec(const ColumnMap& columns);
    bool ShowMessage(const Value& cMessage);
    void HideMessage();

    // New has run and Destroy has not: only then do the members hold values.
    bool ready() const { return aMsgs.has_value(); }
    // Sets the error state and, with lShowMsgs, shows it in a box. Returns false.
    bool fail(std::string description);
    void clearError();
    void showErrorBox(std::string_view detail = {}) const;
    // Runs a statement as Exec does from its driver call on.
    bool run(std::string_view statement);
    const std::string& msg(int entry) const;
    // The description with a line in the catalogue's language under it where
    // the user can act on the error: a write whose outcome is not known, a
    // conflict with another change, a cluster node that cannot take changes
    // (or, after a read, cannot answer).
    std::string withNote(std::string description, unsigned number, bool outcomeUnknown, bool read) const;
    void writeTrace(std::string_view statement) const;

    bool lError_ = false;
    bool lOutcomeUnknown_ = false;
    bool lStoppedByUser_ = false;
    std::map<unsigned, std::string> errorHints_;
    std::string cErrorDesc_;
    unsigned nErrorNumber_ = 0;
    std::string cErrorDetail_;
    // The language of the lines withNote adds: cMsgLang as New found it.
    std::string notesLanguage_;
    // How the session reads a backslash, asked once per built statement.
    bool backslashesLiteral_ = false;
    // The members that Destroy ends; absent (nullopt) before New and after Destroy.
    std::optional<std::vector<std::string>> aMsgs;
    std::optional<std::string> cCommandBuffer;
    std::optional<std::string> cCommandWhere;
    std::optional<int> nConnHandle;
    std::optional<std::string> cMessageWindowName;
    // Each area the object opened, in the order opened: its alias, by which
    // CloseAreas closes what is open under it, and the driver's serial
    // number of the area, by which Area tells it from another object's area
    // that took the alias later.
    struct OpenedArea {
        std::string alias;
        std::uint64_t serial = 0;
    };
    std::optional<std::vector<OpenedArea>> aWorkAreas;
    bool destroyed_ = false;
};

} // namespace kiv
