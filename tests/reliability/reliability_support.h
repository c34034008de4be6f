#pragma once

// What the reliability tests share: the server's own record of the statements
// it received, a server-wide NO_BACKSLASH_ESCAPES, connections cut from the
// server's side, quick answers to the program's dialogs and boxes, and the
// process's heap in use.

#include "support/modal.h"
#include "support/test_db.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QEvent;
class QLineEdit;
class QWidget;

namespace reltest {

// The server's general log, written to a table while the object lives: every
// statement that reaches the server, as the server received it (characters
// of four bytes, which the log's table cannot hold, are restored from the
// escapes the server writes for them). Needs the root connection; restores
// the log's settings when it ends.
class StatementLog {
public:
    explicit StatementLog(kivtest::AdminConnection& root);
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    void clear();
    // The statements that connections of the program's user sent since the
    // last clear, in the order received; the connection `except` (a test's
    // own connection of that user, by its id) left out.
    std::vector<std::string> programStatements(const std::string& except);

private:
    kivtest::AdminConnection& root_;
    std::string generalLog_;
    std::string logOutput_;
};

// NO_BACKSLASH_ESCAPES added to the server's global sql_mode while the object
// lives: every connection made meanwhile gets it from the handshake on.
class ServerWideNoBackslashEscapes {
public:
    explicit ServerWideNoBackslashEscapes(kivtest::AdminConnection& root);
    ~ServerWideNoBackslashEscapes();
    ServerWideNoBackslashEscapes(const ServerWideNoBackslashEscapes&) = delete;
    ServerWideNoBackslashEscapes& operator=(const ServerWideNoBackslashEscapes&) = delete;

private:
    kivtest::AdminConnection& root_;
    std::string saved_;
};

// Kills, from the root connection, every connection of the program's user
// but `except` (a test's own, by id); returns how many it killed.
int killProgramConnections(kivtest::AdminConnection& root, const std::string& except);

// The id of a test connection, for the `except` arguments above.
std::string connectionId(kivtest::AdminConnection& connection);

// Answers the program's modal windows, dialogs and boxes as soon as each is
// shown (the handler runs in the window's own event loop), in order, one
// handler each. A modal window with no handler left is closed and counted as
// unexpected. Ending the object checks that every handler ran and nothing
// unexpected came.
class QuickAnswers : public QObject {
public:
    using Handler = std::function<void(QWidget*)>;

    QuickAnswers();
    ~QuickAnswers() override;

    QuickAnswers& then(Handler handler);
    // A message box, recorded in seen(), answered with the button of that caption.
    QuickAnswers& thenBox(const QString& button);
    // The input dialog: each text pasted into its entry in place of what it
    // held (as a user pastes, so that tabs and line ends arrive too; nothing
    // for an entry to leave as it is), then "Aceptar".
    QuickAnswers& thenFill(const std::vector<std::optional<QString>>& texts);

    const std::vector<kivtest::SeenBox>& seen() const { return seen_; }
    int pending() const { return static_cast<int>(handlers_.size() - next_); }
    int unexpected() const { return unexpected_; }
    // Makes the handlers and what was seen start again from empty.
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QWidget* window);

    std::vector<Handler> handlers_;
    std::size_t next_ = 0;
    std::vector<kivtest::SeenBox> seen_;
    int unexpected_ = 0;
};

// The entries of an input dialog, top to bottom.
std::vector<QLineEdit*> entriesOf(QWidget* dialog);

// Bytes the process has allocated and not yet freed (the sanitizer's count
// in a sanitizer build, the C library's otherwise).
std::size_t heapInUse();

} // namespace reltest
