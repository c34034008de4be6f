#include "sqltab/connection_pool.h"

#include "sqltab/bounded_calls.h"
#include "sqltab/tls_errors.h"

#include <mysql.h>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace kiv::sqltab {

namespace {

void appendField(std::string& out, std::string_view field)
{
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// A file as the connection's login found it: which file (device and inode),
// its size and its times (a file rewritten in place changes its modification
// time; one whose times were set back changes its status time all the same).
// A name that cannot be looked at is kept by its error, so that it turning
// up later counts as a change too.
std::string stamp(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "!" + std::to_string(errno);
    std::string text;
    for (const auto number : {static_cast<long long>(info.st_dev), static_cast<long long>(info.st_ino),
                              static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                              static_cast<long long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_ctim.tv_sec),
                              static_cast<long long>(info.st_ctim.tv_nsec), static_cast<long long>(info.st_mode)}) {
        text += std::to_string(number);
        text += ',';
    }
    return text;
}

// A directory the TLS library looks certificates up in: the directory and
// each of its entries, by name.
std::string directoryStamp(const std::string& path)
{
    std::string text = stamp(path);
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "." || name == "..")
            continue;
        appendField(text, name);
        appendField(text, stamp(path + "/" + name));
    }
    return text;
}

// The pool's calls on a connection it is taking (the two below) are each
// given what is left of the caller's deadline. Nothing of the caller's runs
// during them, so a connection that does not answer in time is simply closed.

// Whether the server sets up each new session with an init_connect, which
// it runs for a new login and not for a re-login; nullopt when the question
// went unanswered by the deadline.
std::optional<bool> setUpByInitConnect(MYSQL* mysql, ConnectionPool::Clock::time_point deadline)
{
    static constexpr std::string_view kAsk = "SELECT @@GLOBAL.init_connect <> ''";
    bounded::Calls calls(mysql, nullptr, bounded::Bound::until(deadline));
    ResultHandle result;
    if (calls.queryThenStore(kAsk, &result) != bounded::Reply::Ran || !result || mysql_more_results(mysql))
        return std::nullopt;
    MYSQL_ROW row = mysql_fetch_row(result.get());
    if (!row || !row[0])
        return std::nullopt;
    return std::string_view(row[0]) != "0";
}

// Logs in again on the connection as the settings say; true once the server
// accepted it within the deadline.
bool loggedInAgain(MYSQL* mysql, const Login& login, ConnectionPool::Clock::time_point deadline)
{
    my_bool failed = 0;
    const bounded::Step relogin = [&](int events) {
        return events == 0 ? mysql_change_user_start(&failed, mysql, login.user.c_str(), login.password.c_str(),
                                                     login.database.c_str())
                           : mysql_change_user_cont(&failed, mysql, events);
    };
    clearTlsErrors();
    return bounded::run(mysql, relogin, nullptr, bounded::Bound::until(deadline)) == bounded::Ending::Finished
           && failed == 0;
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
    for (const std::string& file : login.options.filesRead) {
        appendField(settings, file);
        appendField(settings, stamp(file));
    }
    const ClientOptions& options = login.options;
    for (const std::string* file : {&options.sslCa, &options.sslCrl, &options.sslCert, &options.sslKey})
        appendField(settings, file->empty() ? std::string() : stamp(*file));
    for (const std::string* directory : {&options.sslCapath, &options.sslCrlpath})
        appendField(settings, directory->empty() ? std::string() : directoryStamp(*directory));
    return settings;
}

void ConnectionPool::handBack(ConnectionHandle handle, Login login, std::string settings)
{
    MYSQL* mysql = handle.get();
    if (!mysql || !usableAgain(mysql))
        return;
    // Nothing is sent now: closing never waits on the server.
    Idle entry{std::move(handle), std::move(login), std::move(settings), Clock::now()};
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

std::optional<ConnectionPool::Taken> ConnectionPool::take(const std::string& settings, const std::string& host,
                                                          unsigned port, Clock::time_point deadline)
{
    for (;;) {
        std::optional<Idle> found;
        {
            std::lock_guard lock(mutex_);
            closeExpired(Clock::now());
            // The most recently handed back first: the least likely to have
            // been ended by the server meanwhile.
            const auto match = std::find_if(idle_.rbegin(), idle_.rend(), [&](const Idle& idle) {
                return idle.settings == settings && idle.login.host == host && idle.login.port == port;
            });
            if (match == idle_.rend())
                return std::nullopt;
            found = std::move(*match);
            idle_.erase(std::next(match).base());
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        MYSQL* mysql = found->handle.get();
        // Ended by the server while idle (a restart, its wait_timeout, a
        // KILL): found before anything is sent on it.
        if (!quietSinceLastAnswer(mysql))
            continue;
        const std::optional<bool> setUp = setUpByInitConnect(mysql, deadline);
        // A server with init_connect: a new login runs it, a re-login would
        // not. Every connection kept to it would be asked the same.
        if (!setUp || *setUp || !loggedInAgain(mysql, found->login, deadline)) {
            // Silent, lost, refusing or setting sessions up: the others kept
            // to that server would fare no better, each at its own cost.
            dropServer(found->login.host, found->login.port);
            continue;
        }
        return Taken{std::move(found->handle), std::move(found->login), std::move(found->settings)};
    }
}

void ConnectionPool::dropServer(const std::string& host, unsigned port)
{
    std::deque<Idle> closing;
    std::lock_guard lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end();) {
        if (it->login.host == host && it->login.port == port) {
            closing.push_back(std::move(*it));
            it = idle_.erase(it);
        } else {
            ++it;
        }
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
