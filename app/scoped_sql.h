#pragma once

#include "kivsql/sql.h"

#include <string>

namespace kiv::app {

// An SQL object made with New and connected with the process-wide settings,
// ended on every exit of the scope that made it, so that no object,
// connection or work area outlives an action. The record actions and the list
// refresh end theirs with Destroy; table creation ends its object with
// Disconnect, and only after a successful Connect.
//
// The object writes every text value as data: a description typed as
// "@(SELECT ...)" is stored as typed, never run as an expression. Only an
// action that sends an expression of its own asks for the class's no-quote
// marker with sendExpressions().
class ScopedSql {
public:
    enum class Ending { Destroy, Disconnect };

    explicit ScopedSql(Ending ending = Ending::Destroy);
    ~ScopedSql();
    ScopedSql(const ScopedSql&) = delete;
    ScopedSql& operator=(const ScopedSql&) = delete;

    SQL* operator->() { return &sql_; }
    SQL& operator*() { return sql_; }

    // Connect with server, user, password and database from
    // connectionSettings(); false when the class reported a failure.
    bool connect();

    // Ends the object now; later calls do nothing.
    void end() noexcept;

    // Gives the class's no-quote marker back: a text value that begins with
    // it is sent as an SQL expression. For the program's own texts only.
    void sendExpressions();

private:
    SQL sql_;
    std::string marker_;
    Ending ending_;
    bool connected_ = false;
    bool ended_ = false;
};

} // namespace kiv::app
