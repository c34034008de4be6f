#include "scoped_sql.h"

#include "app.h"

#include "core/text_table.h"
#include "kivsql/gui_kit.h"

#include <exception>
#include <string>
#include <utility>

namespace kiv::app {

namespace {

// The class never takes a marker of two or more characters for one.
constexpr const char* kNoMarker = "@@";

} // namespace

ScopedSql::ScopedSql(Ending ending) : ending_(ending)
{
    sql_.New();
    marker_ = std::exchange(sql_.cNoQuoteChar, kNoMarker);
    // The lines a user can act on: without settings no server is set yet
    // (whatever fails then, from a refused connection to a session without a
    // database), and on a fresh set-up the table does not exist yet.
    constexpr unsigned kNoSuchTable = 1146;
    constexpr unsigned kAnyFailure = 0;
    if (settingsAreUnset())
        sql_.SetErrorHint(kAnyFailure, text(TextId::NoSettings));
    else
        sql_.SetErrorHint(kNoSuchTable, text(TextId::TableMissing));
}

void ScopedSql::sendExpressions() { sql_.cNoQuoteChar = marker_; }

ScopedSql::~ScopedSql() { end(); }

bool ScopedSql::connect()
{
    const ConnectionSettings& settings = connectionSettings();
    connected_ = sql_.Connect(settings.server, settings.user, settings.password, settings.database);
    return connected_;
}

void ScopedSql::end() noexcept
{
    if (ended_)
        return;
    ended_ = true;
    // Ending runs on every exit, also while an exception unwinds the action,
    // and from a destructor: nothing may leave it. An error of its own goes
    // to the fatal-error path, as one escaping any callback would; while an
    // earlier error unwinds, that one is on its way there already and is
    // the one to report.
    try {
        if (ending_ == Ending::Destroy)
            sql_.Destroy();
        else if (connected_)
            sql_.Disconnect();
    } catch (const std::exception& error) {
        if (std::uncaught_exceptions() == 0)
            gui::fatalError(text(TextId::UnhandledError, error.what()));
    }
}

} // namespace kiv::app
