#pragma once

// Runs a program as a child process and collects the "key=value" lines it
// writes to its standard output; its standard error passes through.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiv::bench {

struct ChildRun {
    std::map<std::string, std::string> values;
    std::int64_t startedNanos = 0; // monotonic time just before the fork

    // The value of a key; throws std::runtime_error when the child gave none.
    const std::string& at(const std::string& key) const;
    double number(const std::string& key) const;
};

// Throws std::runtime_error when the child cannot be started or does not
// exit with status 0.
ChildRun runChild(const std::vector<std::string>& args);

// The directory of this executable, with a trailing "/".
std::string ownDirectory();

} // namespace kiv::bench
