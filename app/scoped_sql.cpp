#include "scoped_sql.h"

#include "app.h"

namespace kiv::app {

ScopedSql::ScopedSql(Ending ending)
    : ending_(ending)
{
    sql_.New();
}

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
    // Ending runs on every exit, also while an exception unwinds the action;
    // it must not throw a second time.
    try {
        if (ending_ == Ending::Destroy)
            sql_.Destroy();
        else if (connected_)
            sql_.Disconnect();
    } catch (...) {
    }
}

} // namespace kiv::app
