/*
 * Collects the server's settings from the environment and stops at the first one absent.
 */
#include "bench_server.h"

#include <cstdlib>
#include <stdexcept>

namespace kiv::bench {

namespace {

std::string required(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        throw std::runtime_error(std::string(name) + " is not set (run scripts/bench.sh)");
    return value;
}

} // namespace

BenchServer BenchServer::fromEnvironment()
{
    // Checked for presence only. Braced initialisers run left to right, which fixes the order
    // below.
    required("MYSQL_UNIX_PORT");
    return BenchServer{required("KIVTEST_USER"), required("KIVTEST_PASSWORD"), required("KIVTEST_DATABASE")};
}

} // namespace kiv::bench
