/*
 * Backs tests that watch a program's SQL traffic and drive its modal windows without a user. The
 * log and sql_mode objects save server globals through an administrator connection, change them,
 * and put them back in their destructors, so that connection has to outlive them. Dialog answers
 * are queued as handlers before the action that opens the windows; an application-wide event
 * filter notices each modal window and takes the next handler once an event loop runs. The log
 * readers work the other way round: clear, act, then read.
 */
#include "reliability_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <malloc.h>

#include <algorithm>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace reltest {

namespace {

// Accepts uppercase digits only, so a text such as "\xf0" is not taken for an escape and stays as
// logged.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The byte of a "\xHH" at `at`, or -1.
int escapedByte(std::string_view text, std::size_t at)
{
    // An escape is four characters long, so the length test comes first and keeps the reads up to
    // at + 3 inside the text.
    if (at + 4 > text.size() || text[at] != '\\' || text[at + 1] != 'x')
        return -1;
    const int high = hexDigit(text[at + 2]);
    const int low = hexDigit(text[at + 3]);
    // For "\xF0" the digits are 15 and 0, giving 15 * 16 + 0 = 240.
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The log's table keeps a three-byte character set: the server writes each
// character of four bytes (an emoji) as four "\xHH" texts, F0 to F4 first.
// They are turned back into the character; nothing else is touched.
std::string withFourByteCharacters(std::string_view logged)
{
    std::string statement;
    // The step is taken in the body: 16 characters after a restored character, one otherwise.
    for (std::size_t i = 0; i < logged.size();) {
        const int lead = escapedByte(logged, i);
        if (lead >= 0xF0 && lead <= 0xF4) {
            std::string bytes(1, static_cast<char>(lead));
            for (std::size_t k = 1; k < 4; ++k) {
                // The following escapes start 4, 8 and 12 characters after the lead. A missing one
                // gives -1, which also fails the range test for continuation bytes (80 to BF).
                const int next = escapedByte(logged, i + 4 * k);
                if (next < 0x80 || next > 0xBF)
                    break;
                bytes += static_cast<char>(next);
            }
            // Fewer than four bytes means the sequence broke off; nothing is appended here, and
            // the text is copied as it stands from the lead on.
            if (bytes.size() == 4) {
                statement += bytes;
                i += 16;
                continue;
            }
        }
        statement += logged[i++];
    }
    return statement;
}

} // namespace

// Both settings are read before either is changed. The output goes to the table before logging is
// switched on, and the final clear drops rows from earlier runs and from this setup.
StatementLog::StatementLog(kivtest::AdminConnection& root) : root_(root)
{
    generalLog_ = root_.scalar("SELECT @@GLOBAL.general_log").value_or("0");
    logOutput_ = root_.scalar("SELECT @@GLOBAL.log_output").value_or("FILE");
    EXPECT_EQ(root_.exec("SET GLOBAL log_output = 'TABLE'"), 0u);
    EXPECT_EQ(root_.exec("SET GLOBAL general_log = 1"), 0u);
    clear();
}

StatementLog::~StatementLog()
{
    root_.exec("SET GLOBAL general_log = " + generalLog_);
    root_.exec("SET GLOBAL log_output = '" + logOutput_ + "'");
    root_.exec("TRUNCATE TABLE mysql.general_log");
}

void StatementLog::clear() { EXPECT_EQ(root_.exec("TRUNCATE TABLE mysql.general_log"), 0u); }

// The id goes into the query unquoted, so it must be a number, as connectionId gives it. The log's
// user_host starts with the user name and "[", which the pattern relies on.
std::vector<std::string> StatementLog::programStatements(const std::string& except)
{
    // The log table's engine (CSV) returns its rows in the order they were
    // written, which is the order the server received the statements.
    const auto rows = root_.query("SELECT argument FROM mysql.general_log WHERE command_type = 'Query' AND user_host "
                                  "LIKE '"
                                  + kivtest::TestServer::user() + "[%' AND thread_id <> " + except);
    std::vector<std::string> statements;
    // A NULL argument becomes "<NULL>", so its row still counts when a test compares the whole
    // list.
    for (const kivtest::Row& row : rows)
        statements.push_back(withFourByteCharacters(row.at(0).value_or("<NULL>")));
    return statements;
}

// Sessions copy the global mode when they start, so connections already open keep their own, and
// those opened meanwhile keep the added mode after the destructor.
ServerWideNoBackslashEscapes::ServerWideNoBackslashEscapes(kivtest::AdminConnection& root) : root_(root)
{
    saved_ = root_.scalar("SELECT @@GLOBAL.sql_mode").value_or("");
    EXPECT_EQ(root_.exec("SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',NO_BACKSLASH_ESCAPES')"), 0u);
}

ServerWideNoBackslashEscapes::~ServerWideNoBackslashEscapes()
{
    EXPECT_EQ(root_.exec("SET GLOBAL sql_mode = '" + saved_ + "'"), 0u);
}

std::string connectionId(kivtest::AdminConnection& connection)
{
    return connection.scalar("SELECT CONNECTION_ID()").value_or("0");
}

int killProgramConnections(kivtest::AdminConnection& root, const std::string& except)
{
    const auto ids = root.query("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '"
                                + kivtest::TestServer::user() + "' AND ID <> " + except);
    int killed = 0;
    // Only a KILL that succeeds is counted; a connection that ended after the list was read is
    // not.
    for (const kivtest::Row& id : ids)
        if (id.at(0) && root.exec("KILL CONNECTION " + *id.at(0)) == 0)
            ++killed;
    return killed;
}

QuickAnswers::QuickAnswers() { qApp->installEventFilter(this); }

QuickAnswers::~QuickAnswers()
{
    qApp->removeEventFilter(this);
    EXPECT_EQ(pending(), 0) << "dialogs expected but never shown";
    EXPECT_EQ(unexpected_, 0) << "dialogs shown that the test did not expect";
}

QuickAnswers& QuickAnswers::then(Handler handler)
{
    handlers_.push_back(std::move(handler));
    return *this;
}

QuickAnswers& QuickAnswers::thenBox(const QString& button)
{
    // The caption is captured by value because the handler runs later, when the caller's string
    // may be gone.
    return then([this, button](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) {
            ADD_FAILURE() << "expected a message box, got " << window->windowTitle().toStdString();
            // Closed even on failure, since the program would otherwise stay waiting in the modal
            // window and the test would hang.
            window->close();
            return;
        }
        seen_.push_back(kivtest::describe(box));
        kivtest::pressButton(box, button);
    });
}

QuickAnswers& QuickAnswers::thenFill(const std::vector<std::optional<QString>>& texts)
{
    return then([texts](QWidget* dialog) {
        const std::vector<QLineEdit*> entries = entriesOf(dialog);
        // Checked before the loop, which indexes texts by entry.
        if (entries.size() != texts.size()) {
            ADD_FAILURE() << "the dialog " << dialog->windowTitle().toStdString() << " has " << entries.size()
                          << " entries";
            dialog->close();
            return;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!texts[i])
                continue;
            entries[i]->setFocus();
            // With everything selected the paste replaces the old text instead of adding to it.
            // The clipboard keeps the last text pasted.
            entries[i]->selectAll();
            QGuiApplication::clipboard()->setText(*texts[i]);
            entries[i]->paste();
        }
        kivtest::pressButton(dialog, QStringLiteral("Aceptar"));
    });
}

void QuickAnswers::reset()
{
    handlers_.clear();
    next_ = 0;
    seen_.clear();
    unexpected_ = 0;
}

bool QuickAnswers::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto* window = qobject_cast<QWidget*>(watched);
        // Child widgets get Show events too; only modal top-level windows may use up a handler.
        if (window && window->isWindow() && window->windowModality() != Qt::NonModal) {
            // Answered from the window's own loop, once it runs.
            QPointer<QWidget> shown(window);
            QMetaObject::invokeMethod(
                this,
                [this, shown] {
                    // The window may be deleted or hidden before the queued call runs. It is then
                    // skipped and the handler stays for the next window.
                    if (shown && shown->isVisible())
                        answer(shown);
                },
                Qt::QueuedConnection);
        }
    }
    // The event is only observed; returning true would keep it from its window.
    return false;
}

void QuickAnswers::answer(QWidget* window)
{
    if (next_ < handlers_.size()) {
        // Copied, and next_ advanced, before the call: the handler may add others, which can move
        // the vector's storage, or open a further window, which must get the following handler.
        const Handler handler = handlers_[next_++];
        handler(window);
        return;
    }
    ++unexpected_;
    if (auto* box = qobject_cast<QMessageBox*>(window))
        ADD_FAILURE() << "unexpected box: " << box->windowTitle().toStdString() << " / " << box->text().toStdString();
    else
        ADD_FAILURE() << "unexpected window: " << window->windowTitle().toStdString();
    window->close();
}

std::vector<QLineEdit*> entriesOf(QWidget* dialog)
{
    std::vector<QLineEdit*> entries;
    for (QLineEdit* entry : dialog->findChildren<QLineEdit*>())
        if (!entry->isHidden())
            entries.push_back(entry);
    // findChildren gives no order by position. y() is relative to each entry's parent, so the sort
    // holds for entries that share one.
    std::sort(entries.begin(), entries.end(), [](QLineEdit* a, QLineEdit* b) { return a->y() < b->y(); });
    return entries;
}

std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped separately and counted in hblkhd, not in uordblks, so both are
    // needed.
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace reltest
