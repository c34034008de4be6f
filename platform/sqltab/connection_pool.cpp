#include "sqltab/connection_pool.h"

#include "sqltab/bounded_wait.h"
#include "sqltab/tls_errors.h"

#include <mysql.h>

#include <poll.h>

#include <algorithm>
#include <map>

namespace kiv::sqltab {

namespace {

// The pool's own calls are part of connecting or closing, and bounded as a
// connect is; nothing of the caller's runs during them, so a connection that
// does not answer is simply closed.
std::chrono::milliseconds housekeeping(const Login& login)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(login.connectTimeout());
}

void appendField(std::string& out, std::string_view field)
{
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// Whether the server set up this connection's session with an init_connect
// (it does not run it again for a reset session). Asked once for each
// settings; nullopt when the question went unanswered.
std::optional<bool> setUpByInitConnect(MYSQL* mysql, const Login& login)
{
    static constexpr std::string_view kAsk = "SELECT @@GLOBAL.init_connect <> ''";
    clearTlsErrors();
    int failed = 0;
    const bounded::Step query = [&](int events) {
        return events == 0 ? mysql_real_query_start(&failed, mysql, kAsk.data(), kAsk.size())
                           : mysql_real_query_cont(&failed, mysql, events);
    };
    if (bounded::runFor(mysql, query, nullptr, housekeeping(login)) != bounded::Ending::Finished || failed != 0)
        return std::nullopt;
    MYSQL_RES* stored = nullptr;
    const bounded::Step store = [&](int events) {
        return events == 0 ? mysql_store_result_start(&stored, mysql) : mysql_store_result_cont(&stored, mysql, events);
    };
    if (bounded::runFor(mysql, store, nullptr, housekeeping(login)) != bounded::Ending::Finished)
        return std::nullopt;
    ResultHandle result(stored);
    if (!result || mysql_more_results(mysql))
        return std::nullopt;
    MYSQL_ROW row = mysql_fetch_row(result.get());
    if (!row || !row[0])
        return std::nullopt;
    return std::string_view(row[0]) != "0";
}

// How long a reset's answer is waited for before a new connection is made
// instead: a server this near answers within it.
constexpr int kNearAnswer = 20; // ms

// Whether the answer to the connection's reset has arrived (within
// `waitMs`).
bool resetAnswered(const ConnectionPool::Idle& idle, int waitMs)
{
    if (idle.resetStatus == 0)
        return true;
    pollfd watched{static_cast<int>(mysql_get_socket(idle.handle.get())), POLLIN, 0};
    return ::poll(&watched, 1, waitMs) > 0;
}

// Whether the connection can take another statement after its last: its
// server is still there, nothing of its last statement is left to read.
bool usableAgain(MYSQL* mysql)
{
    const unsigned error = mysql_errno(mysql);
    // The client library's own errors (2000-2999, and 5000-5999 of this
    // library's own) are about the connection.
    if ((error >= 2000 && error <= 2999) || (error >= 5000 && error <= 5999))
        return false;
    return !mysql_more_results(mysql) && mysql_get_socket(mysql) != MARIADB_INVALID_SOCKET;
}

// Whether the server has sent anything, or closed the connection, since its
// last answer: an idle connection has nothing to read.
bool quietSinceLastAnswer(MYSQL* mysql)
{
    pollfd watched{static_cast<int>(mysql_get_socket(mysql)), POLLIN, 0};
    return ::poll(&watched, 1, 0) == 0;
}

bool databaseAsLoggedIn(MYSQL* mysql, const Login& login)
{
    const char* database = nullptr;
    if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SCHEMA, &database) != 0)
        return false;
    return (database ? database : "") == login.database;
}

bool selectDatabase(MYSQL* mysql, const Login& login)
{
    int failed = 0;
    const bounded::Step select = [&](int events) {
        return events == 0 ? mysql_select_db_start(&failed, mysql, login.database.c_str())
                           : mysql_select_db_cont(&failed, mysql, events);
    };
    clearTlsErrors();
    return bounded::runFor(mysql, select, nullptr, housekeeping(login)) == bounded::Ending::Finished && failed == 0;
}

// Whether the server tells the client of each change of the default database
// (session tracking), so that the library knows which one the session uses.
bool tracksDatabase(MYSQL* mysql)
{
    unsigned long capabilities = 0;
    if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities) != 0)
        return false;
    return (capabilities & CLIENT_SESSION_TRACKING) != 0;
}

std::map<std::string, bool>& keepable()
{
    static std::map<std::string, bool> answers;
    return answers;
}

} // namespace

ConnectionPool& ConnectionPool::instance()
{
    static ConnectionPool pool;
    return pool;
}

ConnectionPool::~ConnectionPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (janitor_.joinable())
        janitor_.join();
    idle_.clear();
}

std::string ConnectionPool::settingsOf(std::string_view server, const Login& login)
{
    std::string settings;
    for (std::string_view field :
         {server, std::string_view(login.user), std::string_view(login.password), std::string_view(login.database)})
        appendField(settings, field);
    for (const OptionLine& line : login.options.lines) {
        appendField(settings, line.name);
        appendField(settings, line.value ? "=" + *line.value : std::string());
    }
    return settings;
}

void ConnectionPool::handBack(ConnectionHandle handle, Login login, std::string settings)
{
    MYSQL* mysql = handle.get();
    if (!mysql || !usableAgain(mysql))
        return;
    auto known = keepable().find(settings);
    if (known == keepable().end()) {
        const std::optional<bool> setUp = setUpByInitConnect(mysql, login);
        if (!setUp)
            return;
        known = keepable().emplace(settings, !*setUp).first;
    }
    if (!known->second)
        return;

    Idle entry{std::move(handle), std::move(login), std::move(settings), 0, 0, Clock::now()};
    clearTlsErrors();
    // Sent now; the answer is read when the connection is taken again.
    entry.resetStatus = mysql_reset_connection_start(&entry.resetFailed, mysql);
    if (entry.resetStatus == 0 && entry.resetFailed != 0)
        return;

    std::deque<Idle> closing;
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(entry));
        while (idle_.size() > kMostKept) {
            closing.push_back(std::move(idle_.front()));
            idle_.pop_front();
        }
        if (!janitor_.joinable())
            janitor_ = std::thread([this] { watchExpiry(); });
    }
    changed_.notify_all();
}

std::optional<ConnectionPool::Taken> ConnectionPool::take(const std::string& settings)
{
    for (;;) {
        std::optional<Idle> found;
        {
            std::lock_guard lock(mutex_);
            closeExpired(Clock::now());
            const auto same = [&](const Idle& idle) { return idle.settings == settings; };
            // One whose reset is answered is taken at once; the answer to
            // the one handed back a moment ago is a round trip away. When
            // none is answered yet, and no other is kept, a new connection
            // costs more now but lets the two take turns from then on.
            auto match = std::find_if(idle_.begin(), idle_.end(),
                                      [&](const Idle& idle) { return same(idle) && resetAnswered(idle, 0); });
            if (match == idle_.end()) {
                match = std::find_if(idle_.begin(), idle_.end(), same);
                if (match == idle_.end())
                    return std::nullopt;
                // Near, the answer comes within a moment.
                if (std::count_if(idle_.begin(), idle_.end(), same) == 1 && !resetAnswered(*match, kNearAnswer))
                    return std::nullopt;
            }
            found = std::move(*match);
            idle_.erase(match);
        }
        MYSQL* mysql = found->handle.get();
        int failed = found->resetFailed;
        if (found->resetStatus != 0) {
            const bounded::Step reset = [&](int events) { return mysql_reset_connection_cont(&failed, mysql, events); };
            // Nothing of the caller's runs on it yet: given up, it is closed.
            if (bounded::resumeFor(mysql, found->resetStatus, reset, nullptr, housekeeping(found->login))
                != bounded::Ending::Finished)
                continue;
        }
        if (failed != 0 || !quietSinceLastAnswer(mysql))
            continue;
        if ((!tracksDatabase(mysql) || !databaseAsLoggedIn(mysql, found->login))
            && !selectDatabase(mysql, found->login))
            continue;
        return Taken{std::move(found->handle), std::move(found->login), std::move(found->settings)};
    }
}

void ConnectionPool::closeAll()
{
    std::deque<Idle> closing;
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
}

void ConnectionPool::closeExpired(Clock::time_point now)
{
    while (!idle_.empty() && now - idle_.front().since >= kIdleFor)
        idle_.pop_front();
}

void ConnectionPool::watchExpiry()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (idle_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const Clock::time_point due = idle_.front().since + kIdleFor;
        if (changed_.wait_until(lock, due) == std::cv_status::timeout)
            closeExpired(Clock::now());
    }
}

} // namespace kiv::sqltab
