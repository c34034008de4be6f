#pragma once

#include "kiv/sql.h"

namespace kiv::app {

// An SQL object made with New and connected with the process-wide settings,
// ended on every exit of the scope that made it, so that no object,
// connection or work area outlives an action. The record actions and the list
// refresh end theirs with Destroy; table creation ends its object with
// Disconnect, and only after a successful Connect.
class ScopedSql {
public:
    enum class Ending { Destroy, Disconnect };

    explicit ScopedSql(Ending ending = Ending::Destroy);
    ~ScopedSql();
    ScopedSql(const ScopedSql&) = delete;
    ScopedSql& operator=(const ScopedSql&) = delete;

    SQL* operator->() { return &sql_; }

    // Connect with server, user, password and database from
    // connectionSettings(); false when the class reported a failure.
    bool connect();

    // Ends the object now; later calls do nothing.
    void end() noexcept;

private:
    SQL sql_;
    Ending ending_;
    bool connected_ = false;
    bool ended_ = false;
};

} // namespace kiv::app
