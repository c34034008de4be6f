#pragma once

// Connections kept open between the driver's users. A connection that is
// closed (the class's Disconnect, Destroy) is handed back here instead, and
// the next connect with the same settings takes it: over a slow network that
// saves the TCP and TLS handshakes and the login, each a round trip or more.
//
// A connection taken again is as a new login would find it. When handed
// back it is sent COM_RESET_CONNECTION (user variables, temporary tables,
// session variables, an open transaction, table locks: all gone), without
// waiting for the answer; taking it reads the answer, which is waiting by
// then. A connection whose answer is in is taken first: over a slow network
// the one handed back a moment ago is still a round trip from its answer,
// so with none answered and no other kept a new one is made, and from then
// on the two take turns. The reset keeps the default database, so a session that changed it
// is sent back to the login's. The session's mode is not known after a
// reset (the library does not read it from the answer): it is asked only
// where a statement's text depends on it. A server whose init_connect sets
// up each new session would not run it again for a reset one, so its
// connections are never kept.
//
// What is never handed out: a connection that lost its server, or whose
// statement was stopped (its socket is shut down), or that still has
// results to read; one the server closed while it was idle (a restart, its
// wait_timeout, a KILL), found before any statement is sent on it; one idle
// for longer than kIdleFor. At most kMostKept are kept, and all are closed
// at exit.

#include "sqltab/connect_setup.h"
#include "sqltab/mysql_handles.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kiv::sqltab {

class ConnectionPool {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kIdleFor{60};
    static constexpr std::size_t kMostKept = 3;

    // A connection taken from the pool, reset and open.
    struct Taken {
        ConnectionHandle handle;
        Login login;
        std::string settings;
    };

    static ConnectionPool& instance();

    ConnectionPool() = default;
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // What two connects must have alike for one to take the other's
    // connection: the server setting as written, the login, and every
    // option line read.
    static std::string settingsOf(std::string_view server, const Login& login);

    // Keeps the connection for the next connect of the same settings, or
    // closes it when it cannot be used again.
    void handBack(ConnectionHandle handle, Login login, std::string settings);

    // An idle connection of those settings, reset and still open; nullopt
    // when there is none.
    std::optional<Taken> take(const std::string& settings);

    // Closes every idle connection.
    void closeAll();

    // A connection kept, with the reset sent when it was handed back.
    struct Idle {
        ConnectionHandle handle;
        Login login;
        std::string settings;
        int resetStatus = 0; // what the sent reset waits for (MYSQL_WAIT_* bits), 0 when answered
        int resetFailed = 0;
        Clock::time_point since;
    };

private:
    void closeExpired(Clock::time_point now);
    void watchExpiry();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Idle> idle_; // the most recently handed back last
    std::thread janitor_;
    bool stopping_ = false;
};

} // namespace kiv::sqltab
