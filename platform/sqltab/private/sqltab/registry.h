#pragma once

// The driver's process-wide state: the open connections, the open work areas,
// which of each is current, and the last-request record. Connections and areas
// are numbered from 1; a new one takes the lowest free number.

#include "sqltab/bounded_wait.h"
#include "sqltab/mysql_handles.h"
#include "sqltab/mysql_work_area.h"
#include "sqltab/sqltab.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::sqltab {

class Registry {
public:
    struct LastRequest {
        unsigned errorNumber = 0;
        std::string errorText;
        std::uint64_t affectedRows = 0;
        std::uint64_t matchedRows = 0;
        // The failed statement was sent and may have run all the same.
        bool outcomeUnknown = false;
    };

    static Registry& instance();

    Registry() = default;
    // Areas go before connections: freeing a result may still look at the
    // connection it came from.
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    LastRequest& lastRequest() { return lastRequest_; }
    void clearLastRequest() { lastRequest_ = LastRequest{}; }

    // 0 stands for the current connection; the result is 0 when there is none.
    int resolveConnection(int number) const;
    // The open connection of that number (0: the current one), or nullptr.
    st_mysql* connection(int number) const;
    int currentConnection() const { return currentConnection_; }
    // What the driver keeps beside each open connection.
    struct Session {
        // For a second connection that stops a statement of this one.
        bounded::Login login;
        // False until a statement's answer has told the session's status
        // (the login's answer comes before the server's init_connect, and
        // a reset's answer does not tell it).
        bool statusKnown = false;
        // What a later connect must have alike to take the connection once
        // it is closed (ConnectionPool::settingsOf).
        std::string settings;
    };
    // The session of the open connection of that number (0: the current one), or nullptr.
    Session* session(int number);

    // Takes the lowest free number and makes the connection current.
    int addConnection(ConnectionHandle handle, bounded::Login login);
    // False when the connection is not open or an area of it is. Its handle
    // and session go to `closed`, when given, instead of being closed.
    bool closeConnection(int number, ConnectionHandle* closed = nullptr, Session* session = nullptr);

    // Takes the lowest free number and makes the area current.
    int addArea(std::unique_ptr<MysqlWorkArea> area);
    MysqlWorkArea* area(int number) const;
    // The open area at that address, as the driver holds it; nullptr for
    // any other.
    MysqlWorkArea* areaAt(const WorkArea* area) const;
    // Never the same for two areas of the process; 0 when none is open there.
    std::uint64_t areaSerial(int number) const;
    int areaOfAlias(std::string_view alias) const;
    bool hasAreaOn(int connection) const;
    int currentAreaNumber() const { return currentArea_; }
    bool selectArea(int number);
    bool closeArea(int number);
    int closeAllAreas();

private:
    // Slot n-1 holds connection n, or none (handle empty).
    struct ConnectionSlot {
        ConnectionHandle handle;
        Session session;
        explicit operator bool() const { return handle != nullptr; }
    };
    // Slot n-1 holds area n, or none (area empty).
    struct AreaSlot {
        std::unique_ptr<MysqlWorkArea> area;
        std::uint64_t serial = 0;
        explicit operator bool() const { return area != nullptr; }
    };

    std::vector<ConnectionSlot> connections_;
    int currentConnection_ = 0;
    std::vector<AreaSlot> areas_;
    std::uint64_t lastSerial_ = 0;
    int currentArea_ = 0;
    LastRequest lastRequest_;
};

} // namespace kiv::sqltab
