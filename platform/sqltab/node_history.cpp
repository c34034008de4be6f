/*
 * Remembers facts about servers under a key of host and port, and uses them to rank servers and to
 * tell which may not show the latest change yet. The times that failed stores and succeeded erases
 * decide what order returns. Each changeMadeOn starts a new round, in which caughtUp clears
 * servers one at a time.
 */
#include "sqltab/node_history.h"

#include <algorithm>

namespace kiv::sqltab {

NodeHistory& NodeHistory::instance()
{
    static NodeHistory history;
    return history;
}

std::string NodeHistory::key(const ServerEntry& entry)
{
    // Host names ignore case; the port tells two servers of one host apart.
    std::string host = entry.host;
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    // Host "DB1" with port 3306 gives "db1|3306".
    return host + "|" + std::to_string(entry.port);
}

std::vector<std::size_t> NodeHistory::order(const std::vector<ServerEntry>& entries, Clock::time_point now) const
{
    std::vector<std::size_t> fresh, failedLately;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto found = failedAt_.find(key(entries[i]));
        // A failure 29 seconds old still ranks the server last; at exactly 30 it is back among the
        // others, though its time stays stored.
        const bool recent = found != failedAt_.end() && now - found->second < kTriedLastFor;
        (recent ? failedLately : fresh).push_back(i);
    }
    fresh.insert(fresh.end(), failedLately.begin(), failedLately.end());
    return fresh;
}

void NodeHistory::failed(const ServerEntry& entry, Clock::time_point now) { failedAt_[key(entry)] = now; }

void NodeHistory::succeeded(const ServerEntry& entry) { failedAt_.erase(key(entry)); }

bool NodeHistory::knownOutsideACluster(const ServerEntry& entry) const
{
    return outsideACluster_.count(key(entry)) != 0;
}

void NodeHistory::outsideACluster(const ServerEntry& entry) { outsideACluster_.insert(key(entry)); }

void NodeHistory::changeMadeOn(const std::string& host, unsigned port)
{
    lastChangeOn_ = key(ServerEntry{host, port, ""});
    // Having caught up with an earlier change says nothing about this one.
    caughtUp_.clear();
}

bool NodeHistory::mayLagBehindTheLastChange(const ServerEntry& entry) const
{
    const std::string node = key(entry);
    return !lastChangeOn_.empty() && node != lastChangeOn_ && caughtUp_.count(node) == 0;
}

void NodeHistory::caughtUp(const ServerEntry& entry) { caughtUp_.insert(key(entry)); }

} // namespace kiv::sqltab
