#pragma once

// The server the benchmark measures against, as scripts/bench.sh exports it
// (the same variables as the test server's): KIVTEST_USER, KIVTEST_PASSWORD,
// KIVTEST_DATABASE, and the socket in MYSQL_UNIX_PORT, where the client
// library looks for it when a program connects to "localhost".

#include <string>

namespace kiv::bench {

struct BenchServer {
    std::string user;
    std::string password;
    std::string database;

    // Throws std::runtime_error naming the first variable that is missing.
    static BenchServer fromEnvironment();
};

} // namespace kiv::bench
