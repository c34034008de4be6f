// Connecting and disconnecting: which entry of the server setting is tried
// when, a kept connection before a new login (connection_pool.h); the check
// that a cluster node of a list can take statements before it is used; the
// causal reads a connection to a cluster node is given after a change whose
// outcome is not known, or one made on another node (node_history.h); and
// the connection's hand-back when it is closed. All of it runs on the
// caller's thread but the connect of a new connection itself, which runs on
// a thread of its own (connect_attempt.h). Of the statements sent once
// connected (bounded_calls.h), the question whether a node takes statements
// is bounded as the connect is, the causal reads' setting as any statement.

#include "sqltab/sqltab.h"

#include "core/text.h"
#include "core/text_table.h"
#include "sqltab/bounded_calls.h"
#include "sqltab/connect_attempt.h"
#include "sqltab/connection_pool.h"
#include "sqltab/driver_texts.h"
#include "sqltab/mysql_handles.h"
#include "sqltab/node_history.h"
#include "sqltab/registry.h"
#include "sqltab/server_list.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

namespace kiv::sqltab {

namespace {

Registry& registry() { return Registry::instance(); }

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Whether a server of a list can take statements now. A Galera node that is
// not (cut off from the primary component, drained by its operator, still
// catching up after a stop) accepts the login and answers every statement
// with 1047; a server that is not a cluster node says so at once. The answer
// tells the session's status too, as any statement's does, so the session is
// not asked for its mode again: a list costs no round trip more than one
// server. `reason` says why not; `outsideACluster` is set for a server that
// is no cluster node.
bool takesStatements(MYSQL* mysql, const Login& login, unsigned& errorNumber, std::string& reason,
                     bool& outsideACluster)
{
    // Part of connecting: bounded as a connect is. A node that does not
    // answer is left (nothing of ours runs on it).
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(login.connectTimeout());
    const auto noAnswer = [&] { return text(TextId::NoAnswerWithin, secondsText(std::min(bound, waitLimit()))); };
    static constexpr std::string_view kAsk =
        "SELECT @@wsrep_on, @@wsrep_reject_queries, VARIABLE_NAME, VARIABLE_VALUE FROM "
        "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN ('WSREP_READY', 'WSREP_LOCAL_STATE')";
    outsideACluster = false;
    bounded::Calls calls(mysql, nullptr, bounded::Bound::within(bound));
    ResultHandle result;
    switch (calls.queryThenStore(kAsk, &result)) {
    case bounded::Reply::Ran: break;
    case bounded::Reply::Refused:
        errorNumber = mysql_errno(mysql);
        // Not a server that knows of clusters at all (no such variable or
        // table): it takes statements as any single server does.
        if (errorNumber != ER_UNKNOWN_COM_ERROR) {
            outsideACluster = true;
            return true;
        }
        reason = text(TextId::NodeNotReady, mysql_error(mysql));
        return false;
    case bounded::Reply::NoReply:
        errorNumber = CR_SERVER_LOST;
        reason = noAnswer();
        return false;
    }
    if (!result || calls.discardPendingResults() != bounded::Pending::Read) {
        errorNumber = CR_SERVER_LOST;
        reason = mysql_error(mysql);
        return false;
    }
    bool wsrepOn = false;
    std::string rejects = "?";
    std::string ready = "?";
    std::string state = "?";
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        wsrepOn = row[0] && std::string_view(row[0]) == "1";
        rejects = row[1] ? row[1] : "";
        const std::string_view name = row[2] ? row[2] : "";
        (name == "WSREP_READY" ? ready : state) = row[3] ? row[3] : "";
    }
    if (!wsrepOn) {
        outsideACluster = true;
        return true;
    }
    // Synced is state 4; a donor or a joiner may lag behind the cluster. A
    // node its operator drains still answers a statement that reads no
    // table, such as this one, and refuses all others.
    if (ready == "ON" && state == "4" && rejects == "NONE")
        return true;
    errorNumber = ER_UNKNOWN_COM_ERROR;
    reason = text(TextId::NodeNotReady,
                  "wsrep_ready " + ready + ", wsrep_local_state " + state + ", wsrep_reject_queries " + rejects);
    return false;
}

// Makes the session's reads wait until the node has applied every change
// the cluster committed before them. Asked after a change whose outcome is
// not known, and on a node other than the one a change was made on: the
// change may be committed on another node, or still on its way to this one,
// and a list read at once would show it not made. Reads
// then stay as bounded as any statement; should the setting fail, they are
// as they always are.
void readAfterTheClustersCommits(MYSQL* mysql, const Login& login)
{
    static constexpr std::string_view kCausalReads = "SET SESSION wsrep_sync_wait = 1";
    bounded::Calls(mysql, &login).queryThenStore(kCausalReads, nullptr);
}

} // namespace

std::string serverSettingError(std::string_view server)
{
    if (holdsNul(server))
        return text(TextId::SettingHoldsNul);
    return parseServerList(server).error;
}

int connect(std::string_view backend, std::string_view server, std::string_view user, std::string_view password,
            std::string_view database)
{
    registry().clearLastRequest();
    if (!sameName(backend, kBackendName))
        return 0;
    // The client library takes C strings and would connect with the part
    // before the NUL: as another user, or with another password.
    if (holdsNul(server) || holdsNul(user) || holdsNul(password) || holdsNul(database)) {
        registry().lastRequest().errorNumber = CR_UNKNOWN_ERROR;
        registry().lastRequest().errorText = text(TextId::SettingHoldsNul);
        return 0;
    }

    const ServerList servers = parseServerList(server);
    if (!servers.error.empty()) {
        registry().lastRequest().errorNumber = CR_UNKNOWN_HOST;
        registry().lastRequest().errorText = servers.error;
        return 0;
    }
    const ClientOptions options = readOptionFiles(clientGroups());
    if (!options.error.empty()) {
        registry().lastRequest().errorNumber = CR_UNKNOWN_ERROR;
        registry().lastRequest().errorText = options.error;
        return 0;
    }

    NodeHistory& history = NodeHistory::instance();
    const bool list = servers.entries.size() > 1;
    // Whether the connection to `entry` can be used: a node of a list must
    // be able to take statements (the question tells the session's status
    // too). Closes it when not.
    const auto admitted = [&](ConnectionHandle& handle, const Login& login, const ServerEntry& entry,
                              unsigned& errorNumber, std::string& reason, bool& statusKnown) {
        if (list && !history.knownOutsideACluster(entry)) {
            bool outsideACluster = false;
            statusKnown = takesStatements(handle.get(), login, errorNumber, reason, outsideACluster);
            if (outsideACluster)
                history.outsideACluster(entry);
            if (!statusKnown) {
                handle.reset();
                return false;
            }
            // A change not answered may be on its way to any node; one made
            // on another node may not have reached this one yet.
            const bool pending = !outsideACluster && history.takeChangeMayBePending();
            if (!outsideACluster && (pending || history.mayLagBehindTheLastChange(entry))) {
                readAfterTheClustersCommits(handle.get(), login);
                history.caughtUp(entry);
            }
        }
        history.succeeded(entry);
        return true;
    };
    const auto registered = [&](ConnectionHandle handle, Login login, const std::string& settings, bool statusKnown) {
        const int number = registry().addConnection(std::move(handle), std::move(login));
        registry().session(number)->statusKnown = statusKnown;
        registry().session(number)->settings = settings;
        return number;
    };

    // The entries in order, as a new login takes them: the first that
    // accepts, and that can take statements, is used, entries that failed
    // lately last. For each, a connection of the same settings that an
    // earlier user closed is taken first: a kept connection to a later entry
    // is never preferred to an earlier one a new login would try. When none
    // does, the error names each entry's failure (a single entry's as it
    // stands). Each entry is given the connect timeout, kept connections
    // tried and new attempt together.
    ConnectionPool& pool = ConnectionPool::instance();
    const std::string settings = ConnectionPool::settingsOf(
        server, Login{"", 0, std::string(user), std::string(password), std::string(database), options});
    std::string failures;
    for (const std::size_t index : history.order(servers.entries)) {
        const ServerEntry& entry = servers.entries[index];
        Login login{entry.host, entry.port, std::string(user), std::string(password), std::string(database), options};
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(login.connectTimeout());
        const auto deadline = ConnectionPool::Clock::now() + std::min(timeout, waitLimit());
        while (std::optional<ConnectionPool::Taken> taken = pool.take(settings, entry.host, entry.port, deadline)) {
            unsigned errorNumber = 0;
            std::string reason;
            bool statusKnown = false;
            if (admitted(taken->handle, taken->login, entry, errorNumber, reason, statusKnown))
                return registered(std::move(taken->handle), std::move(taken->login), settings, statusKnown);
            pool.dropServer(entry.host, entry.port);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ConnectionPool::Clock::now());
        ConnectResult attempt;
        if (left.count() > 0) {
            attempt = connectWithin(login, left, timeout);
        } else {
            // The kept connections took the whole timeout: the server stopped
            // answering on a connection it had.
            attempt.errorNumber = CR_SERVER_LOST;
            attempt.errorText = text(TextId::NoAnswerWithin, secondsText(std::min(timeout, waitLimit())));
        }
        bool statusKnown = false;
        if (attempt.handle
            && admitted(attempt.handle, login, entry, attempt.errorNumber, attempt.errorText, statusKnown))
            return registered(std::move(attempt.handle), std::move(login), settings, statusKnown);
        history.failed(entry);
        // The connections kept to it would fail the same way, each costing
        // its own wait.
        pool.dropServer(entry.host, entry.port);
        registry().lastRequest().errorNumber = attempt.errorNumber;
        if (!list) {
            failures = std::move(attempt.errorText);
        } else {
            if (!failures.empty())
                failures += "\n";
            failures += entry.text + ": " + attempt.errorText;
        }
    }
    registry().lastRequest().errorText = std::move(failures);
    return 0;
}

bool disconnect(int connection)
{
    registry().clearLastRequest();
    ConnectionHandle handle;
    Registry::Session session;
    if (!registry().closeConnection(connection, &handle, &session))
        return false;
    ConnectionPool::instance().handBack(std::move(handle), std::move(session.login), std::move(session.settings));
    return true;
}

void closeIdleConnections() { ConnectionPool::instance().closeAll(); }

int currentConnection() { return registry().currentConnection(); }
bool isConnected(int connection) { return registry().connection(connection) != nullptr; }

} // namespace kiv::sqltab
