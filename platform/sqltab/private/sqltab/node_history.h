#pragma once

// What the driver remembers between connects of the servers a list names:
// which of them failed lately (refused, no answer in time, or a cluster node
// that could not take statements), so that the next connects try them after
// the others for a while instead of waiting on them again; and which of them
// are known not to be cluster nodes, so that they are not asked again; and
// whether a change was sent whose outcome is not known, which a cluster may
// still be committing; and through which server the last change was made.

#include "sqltab/server_list.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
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

    // A change was sent and not answered. The next connection to a cluster
    // node reads only after the node has applied what the cluster committed
    // before (the change included, if it was committed): the list read to
    // show the change's outcome shows it, on whichever node.
    void changeMayBePending() { changeMayBePending_ = true; }
    bool takeChangeMayBePending() { return std::exchange(changeMayBePending_, false); }

    // A change was made through the server at `host` and `port`. A cluster
    // node other than that one may not have applied it yet when the list is
    // read right after: a connection to such a node reads only after the
    // node has applied what the cluster committed before (once; the node
    // has caught up by then).
    void changeMadeOn(const std::string& host, unsigned port);
    bool mayLagBehindTheLastChange(const ServerEntry& entry) const;
    void caughtUp(const ServerEntry& entry);

private:
    static std::string key(const ServerEntry& entry);

    std::map<std::string, Clock::time_point> failedAt_;
    std::set<std::string> outsideACluster_;
    bool changeMayBePending_ = false;
    std::string lastChangeOn_;       // the server of the last change, "" when none
    std::set<std::string> caughtUp_; // the servers known to have applied it
};

} // namespace kiv::sqltab
