#pragma once

// A connection of the client library's own, as the program's connect makes
// it (host "localhost", port 0, no socket, no flags, utf8mb4), for loading
// the table and for the raw route. Failures throw std::runtime_error with the
// server's error number and text.

#include "bench_server.h"

#include <memory>
#include <string_view>

struct st_mysql;

namespace kiv::bench {

// The client library's one-off set-up of the process (character sets, TLS,
// service names: 3 to 10 ms here). Qt's driver does it when it is loaded,
// before its route's timed part; the other routes call this before theirs,
// so that no route's figure holds it.
void initialiseClientLibrary();

class RawConnection {
public:
    explicit RawConnection(const BenchServer& server);

    // Runs a statement that returns no rows.
    void exec(std::string_view statement);
    // The first column of the first row of a query, "" when NULL or no row.
    std::string scalar(std::string_view query);

    st_mysql* get() const { return mysql_.get(); }
    // Throws the connection's current error, with what was being done.
    [[noreturn]] void fail(std::string_view doing) const;

private:
    struct Closer {
        void operator()(st_mysql* mysql) const noexcept;
    };
    std::unique_ptr<st_mysql, Closer> mysql_;
};

} // namespace kiv::bench
