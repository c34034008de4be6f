#include "sqltab/bounded_wait.h"

#include "core/text_table.h"
#include "sqltab/bounded_calls.h"
#include "sqltab/connect_attempt.h"
#include "sqltab/driver_texts.h"
#include "sqltab/mysql_handles.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace kiv::sqltab {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kDefaultWaitLimit{30'000};
// Stopping a statement is a wait of its own; it is not allowed to take longer
// than the wait that gave up, nor to make the user wait twice as long.
constexpr milliseconds kMostForStopping{5'000};
// A stopped statement can take a while to end: a cluster node's commit
// waits until the other nodes answer, or have left a hung one behind (some
// seconds). Until it has ended its outcome is open, so it is waited for,
// checked this often.
constexpr milliseconds kMostForEnding{15'000};
constexpr milliseconds kEndingCheckedEvery{100};
// A wait shorter than this does not let the windows repaint: rows that
// stream in at full speed are not slowed down by painting between them.
constexpr milliseconds kQuietWait{40};
// How often the windows are given their turn during a longer wait.
constexpr milliseconds kRepaintEvery{30};

// A year: longer means "never give up" to a user, and the deadlines the
// waits compute from the limit stay far from the clock's range.
constexpr milliseconds kLongestWaitLimit = std::chrono::hours(24 * 365);

milliseconds& limit()
{
    static milliseconds value = bounded::limitFromText(std::getenv("KIVSQL_WAIT_SECONDS"));
    return value;
}

std::function<void()>& idleHook()
{
    static std::function<void()> hook;
    return hook;
}

// Waits until one of the events the call waits for happens, or the call's own
// timeout (the library's, for a connect) passes. Returns the events that
// happened, MYSQL_WAIT_TIMEOUT for the call's own timeout, or 0 when the
// server gave no sign within `bound`.
int awaitEvents(MYSQL* mysql, int status, milliseconds bound)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point giveUp = start + bound;
    Clock::time_point ownTimeout = Clock::time_point::max();
    if (status & MYSQL_WAIT_TIMEOUT)
        ownTimeout = start + milliseconds(mysql_get_timeout_value_ms(mysql));
    pollfd watched{mysql_get_socket(mysql), bounded::pollEventsFor(status), 0};
    milliseconds slice = kQuietWait;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point until = std::min({now + slice, giveUp, ownTimeout});
        const auto wait = std::chrono::ceil<milliseconds>(std::max(until - now, Clock::duration::zero()));
        watched.revents = 0;
        const int ready = watched.events ? ::poll(&watched, 1, static_cast<int>(wait.count())) : 0;
        if (ready > 0)
            return bounded::libraryEventsFor(watched.revents, status);
        if (ready < 0 && errno != EINTR)
            return status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
        const Clock::time_point after = Clock::now();
        if (after >= ownTimeout)
            return MYSQL_WAIT_TIMEOUT;
        if (after >= giveUp)
            return 0;
        if (after - start >= kQuietWait && idleHook())
            idleHook()();
        // A stop the user asked for during the windows' turn ends the wait
        // as its bound would.
        if (bounded::takeUserStop())
            return 0;
        slice = kRepaintEvery;
    }
}

milliseconds stoppingLimit() { return std::min(limit(), kMostForStopping); }

int stepUntilEnded(MYSQL* mysql, const bounded::Step& step, int status, milliseconds bound)
{
    while (status != 0) {
        const int happened = awaitEvents(mysql, status, bound);
        if (happened == 0)
            return status;
        status = step(happened);
    }
    return 0;
}

// Ends a call that waits on a socket that will never answer: with the socket
// shut down each step fails at once, and the call ends with the library's
// "lost connection" error.
void abandon(MYSQL* mysql, const bounded::Step& step, int status)
{
    ::shutdown(mysql_get_socket(mysql), SHUT_RDWR);
    for (int steps = 0; status != 0 && steps < 1000; ++steps)
        status = step(status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT));
}

// Lets the windows repaint for `pause`.
void pauseWithWindows(milliseconds pause)
{
    const Clock::time_point until = Clock::now() + pause;
    for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
        std::this_thread::sleep_for(std::min(kRepaintEvery, std::chrono::ceil<milliseconds>(until - now)));
        if (idleHook())
            idleHook()();
    }
}

// Asks the server, over a connection of its own, to end the connection
// `thread`, and waits until it has: whatever statement of it runs is stopped
// and rolled back, and none that still waits in its queue will run. The
// server closes a killed connection at once, but its statement ends later:
// a cluster node's commit that waits on the other nodes is not interrupted,
// and commits when they answer. So the stop counts as done only when the
// connection is gone from the server's list of connections; a list read
// after that shows what the statement did. True when the server confirmed,
// or said that no such connection is left.
bool killConnection(const bounded::Login& login, unsigned long thread)
{
    // Connected as the driver's own connections are: the same route, the
    // same TLS settings, the same refusals.
    const ConnectResult connected = connectWithin(login, stoppingLimit());
    const ConnectionHandle& helper = connected.handle;
    if (!helper)
        return false;
    // Nothing of ours runs on it: a call it does not answer is given up.
    bounded::Calls kill(helper.get(), nullptr, bounded::Bound::exactly(stoppingLimit()));
    switch (kill.queryThenStore("KILL CONNECTION " + std::to_string(thread), nullptr)) {
    case bounded::Reply::Ran: break;
    case bounded::Reply::Refused: return mysql_errno(helper.get()) == ER_NO_SUCH_THREAD;
    case bounded::Reply::NoReply: return false;
    }
    const std::string stillThere = "SELECT ID FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(thread);
    const Clock::time_point giveUp = Clock::now() + kMostForEnding;
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(giveUp - Clock::now());
        if (left <= milliseconds(0))
            return false;
        // Each call is given what is left of kMostForEnding, which may be
        // more than the wait limit: the statement's outcome is open until
        // it has ended.
        bounded::Calls ask(helper.get(), nullptr, bounded::Bound::exactly(left));
        ResultHandle rows;
        if (ask.queryThenStore(stillThere, &rows) != bounded::Reply::Ran || !rows)
            return false;
        if (mysql_num_rows(rows.get()) == 0)
            return true;
        pauseWithWindows(kEndingCheckedEvery);
    }
}

bounded::Ending runWithin(MYSQL* mysql, const bounded::Step& step, int status, const bounded::Login* login,
                          milliseconds bound)
{
    const bool stopTakenBefore = bounded::readState().stopTaken;
    status = stepUntilEnded(mysql, step, status, bound);
    if (status == 0)
        return bounded::Ending::Finished;
    const bool byUser = !stopTakenBefore && bounded::readState().stopTaken;

    const bool stopped = !login || killConnection(*login, mysql_thread_id(mysql));
    if (stopped && login) {
        // Killed, the connection ends at once; what the server answered
        // before that tells whether the statement finished in time after all.
        status = stepUntilEnded(mysql, step, status, stoppingLimit());
    }
    abandon(mysql, step, status);
    if (status == 0 && mysql_errno(mysql) == 0)
        return bounded::Ending::Finished;
    if (!stopped)
        return bounded::Ending::MayStillRun;
    return byUser ? bounded::Ending::StoppedByUser : bounded::Ending::Stopped;
}

} // namespace

namespace bounded {

ReadState& readState()
{
    static ReadState state;
    return state;
}

ReadInProgress::ReadInProgress() { readState() = ReadState{true, 0, Clock::now(), false, false}; }

ReadInProgress::~ReadInProgress() { readState() = ReadState{}; }

bool takeUserStop()
{
    ReadState& state = readState();
    if (!state.open || !state.stopAsked || state.stopTaken)
        return false;
    state.stopTaken = true;
    return true;
}

Ending stopBetweenWaits(MYSQL* mysql, const Login& login)
{
    const bool stopped = killConnection(login, mysql_thread_id(mysql));
    ::shutdown(mysql_get_socket(mysql), SHUT_RDWR);
    return stopped ? Ending::StoppedByUser : Ending::MayStillRun;
}

void letWindowsRepaint()
{
    if (idleHook())
        idleHook()();
}

short pollEventsFor(int status)
{
    short events = 0;
    if (status & MYSQL_WAIT_READ)
        events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE)
        events |= POLLOUT;
    if (status & MYSQL_WAIT_EXCEPT)
        events |= POLLPRI;
    return events;
}

int libraryEventsFor(short revents, int status)
{
    int happened = 0;
    if (revents & (POLLIN | POLLHUP | POLLERR))
        happened |= status & MYSQL_WAIT_READ;
    if (revents & (POLLOUT | POLLHUP | POLLERR))
        happened |= status & MYSQL_WAIT_WRITE;
    if (revents & POLLPRI)
        happened |= status & MYSQL_WAIT_EXCEPT;
    // POLLNVAL and the like: let the library find out what is wrong.
    return happened ? happened : status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
}

milliseconds limitFromText(const char* text)
{
    if (!text || !*text)
        return kDefaultWaitLimit;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (*end != '\0' || std::isnan(seconds) || seconds <= 0)
        return kDefaultWaitLimit;
    if (seconds >= static_cast<double>(kLongestWaitLimit.count()) / 1000)
        return kLongestWaitLimit;
    return milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

Bound Bound::waitLimit() { return Bound(); }

Bound Bound::within(milliseconds bound)
{
    Bound result;
    result.kind_ = Kind::Within;
    result.bound_ = bound;
    return result;
}

Bound Bound::until(Clock::time_point deadline)
{
    Bound result;
    result.kind_ = Kind::Until;
    result.deadline_ = deadline;
    return result;
}

Bound Bound::exactly(milliseconds bound)
{
    Bound result;
    result.kind_ = Kind::Exactly;
    result.bound_ = bound;
    return result;
}

milliseconds Bound::forCall() const
{
    switch (kind_) {
    case Kind::WaitLimit: return limit();
    case Kind::Within: return std::min(bound_, limit());
    case Kind::Until:
        return std::min(std::max(std::chrono::ceil<milliseconds>(deadline_ - Clock::now()), milliseconds(1)), limit());
    case Kind::Exactly: return bound_;
    }
    return limit();
}

Ending run(MYSQL* mysql, const Step& step, const Login* login, const Bound& bound)
{
    const milliseconds forCall = bound.forCall();
    return runWithin(mysql, step, step(0), login, forCall);
}

Ending resume(MYSQL* mysql, int status, const Step& step, const Login* login, const Bound& bound)
{
    return runWithin(mysql, step, status, login, bound.forCall());
}

bool waitWithWindows(const std::function<bool(milliseconds)>& finished, Clock::time_point deadline)
{
    const Clock::time_point start = Clock::now();
    milliseconds slice = kQuietWait;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return finished(milliseconds(0));
        if (finished(std::min(slice, std::chrono::ceil<milliseconds>(deadline - now))))
            return true;
        if (Clock::now() - start >= kQuietWait && idleHook())
            idleHook()();
        slice = kRepaintEvery;
    }
}

std::string description(Ending ending)
{
    switch (ending) {
    case Ending::Finished: return {};
    case Ending::Stopped: return text(TextId::StoppedAfter, secondsText(limit()));
    case Ending::MayStillRun: return text(TextId::MayStillRunAfter, secondsText(limit()));
    case Ending::StoppedByUser: return text(TextId::ReadStoppedByUser);
    }
    return {};
}

} // namespace bounded

void setWaitLimit(milliseconds waitLimit) { limit() = std::clamp(waitLimit, milliseconds(1), kLongestWaitLimit); }

milliseconds waitLimit() { return limit(); }

void setIdleHook(std::function<void()> hook) { idleHook() = std::move(hook); }

} // namespace kiv::sqltab
