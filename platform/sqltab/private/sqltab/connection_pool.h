#pragma once

// Connections kept open between the driver's users. A connection that is
// closed (the class's Disconnect, Destroy) is handed back here instead, and
// the next connect with the same settings takes it: over a slow network that
// saves the TCP and TLS handshakes and the login, each a round trip or more.
//
// A connection taken again is a new login: it is taken only through a
// re-login on it (COM_CHANGE_USER with the settings' user, password and
// database), sent when it is taken and answered before the caller gets it.
// The server checks the account as it is at that moment (a dropped or
// locked user, a new password, an expired one, a revoked database are
// refused as a new login is), ends whatever the session held (user
// variables, temporary tables, session variables, an open transaction,
// table locks, a role set by SET ROLE), sets the database and gives the
// user's default role again. The answer is also the proof that the way to
// the server still carries bytes: nothing of the caller's is sent before it.
//
// The server runs its init_connect for a new login and not for a re-login.
// So, before the re-login, the server is asked whether it has one (a round
// trip more), and a server that has one gets a new login, which runs it
// (and refuses the login when it fails). Nothing is sent when a connection
// is handed back: closing never waits on the server. The session's mode is
// not known after a re-login (the library does not read it from the
// answer): it is asked only where a statement's text depends on it.
//
// The settings a connection is kept under include what it trusted: every
// option file read and every TLS file named (CA, CA directory and its
// entries, CRL, certificate, key), by identity, size and times. A file
// replaced or rewritten since means a new login, whose handshake reads it.
//
// Taking is bounded by the caller's deadline: the connect timeout of the
// server's entry, for its kept connections and a new attempt together. A
// question or re-login not answered in time, lost or refused ends every
// other connection kept to that server as well, unasked.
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

    // A connection taken from the pool, logged in again and open.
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
    // connection: the server setting as written, the login, every option
    // line read, and the identity and times of every option file and TLS
    // file read.
    static std::string settingsOf(std::string_view server, const Login& login);

    // Keeps the connection for the next connect of the same settings, or
    // closes it when it cannot be used again.
    void handBack(ConnectionHandle handle, Login login, std::string settings);

    // An idle connection of those settings to that server (host and port as
    // the setting's entry names them), logged in again (its answer read by
    // `deadline`); nullopt when there is none.
    std::optional<Taken> take(const std::string& settings, const std::string& host, unsigned port,
                              Clock::time_point deadline);

    // Closes every idle connection to that server (host and port as the
    // setting's entry names them): one of them failed.
    void dropServer(const std::string& host, unsigned port);

    // Closes every idle connection.
    void closeAll();

    // A connection kept, nothing of it pending.
    struct Idle {
        ConnectionHandle handle;
        Login login;
        std::string settings;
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
