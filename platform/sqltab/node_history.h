#pragma once

// What the driver remembers between connects of the servers a list names:
// which of them failed lately (refused, no answer in time, or a cluster node
// that could not take statements), so that the next connects try them after
// the others for a while instead of waiting on them again; and which of them
// are known not to be cluster nodes, so that they are not asked again.

#include "sqltab/server_list.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kiv::sqltab {

class NodeHistory {
public:
    using Clock = std::chrono::steady_clock;

    // How long a server that failed is tried after the others.
    static constexpr std::chrono::seconds kTriedLastFor{30};

    static NodeHistory& instance();

    // The indexes of the entries in the order to try them: those that have
    // not failed within kTriedLastFor first, then the others, each group in
    // the order of the setting.
    std::vector<std::size_t> order(const std::vector<ServerEntry>& entries, Clock::time_point now = Clock::now()) const;

    void failed(const ServerEntry& entry, Clock::time_point now = Clock::now());
    void succeeded(const ServerEntry& entry);

    bool knownOutsideACluster(const ServerEntry& entry) const;
    void outsideACluster(const ServerEntry& entry);

private:
    static std::string key(const ServerEntry& entry);

    std::map<std::string, Clock::time_point> failedAt_;
    std::set<std::string> outsideACluster_;
};

} // namespace kiv::sqltab
