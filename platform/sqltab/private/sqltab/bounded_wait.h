#pragma once

// Every wait of the driver on the server goes through here. The client
// library's calls run in their non-blocking form, on the caller's thread;
// between their steps the driver waits on the connection's socket itself,
// lets the program's windows repaint (the idle hook), and gives up once the
// server has not answered for the call's bound (as a rule the wait limit).
// A statement the driver gave up on is stopped on the server (KILL
// CONNECTION from a second connection), so that it cannot change anything
// after the caller has been told that it failed. The calls themselves, a
// statement sent and its result stored among them, are bounded_calls.h.

#include "sqltab/connect_setup.h"
#include "sqltab/sqltab.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct st_mysql;

namespace kiv::sqltab::bounded {

// What a second connection needs to stop a statement of the first.
using Login = sqltab::Login;

// How a call ended.
enum class Ending {
    Finished,      // the call ran to its end, with success or with the library's error
    Stopped,       // no answer in time; nothing of ours runs on the server any more
    MayStillRun,   // no answer in time, and the server could not be reached to stop our statement
    StoppedByUser, // a read the user stopped (stopRead()); nothing of it runs on the server any more
};

// The read in progress (openQuery), for as long as it is open: the rows
// received so far, and whether the user asked to stop it. One at a time, on
// the caller's thread; the windows' turn during its waits reads it.
struct ReadState {
    bool open = false;
    std::uint64_t rows = 0;
    std::chrono::steady_clock::time_point since;
    bool stopAsked = false; // stopRead() while open
    bool stopTaken = false; // a wait ended for it; asked again, nothing more happens
};
ReadState& readState();

// Opens the read state for the lifetime of the object.
class ReadInProgress {
public:
    ReadInProgress();
    ~ReadInProgress();
    ReadInProgress(const ReadInProgress&) = delete;
    ReadInProgress& operator=(const ReadInProgress&) = delete;
};

// True once, when the user has asked to stop the read in progress: the
// caller then stops it. A wait of the read ends for it by itself (as at its
// bound, Ending::StoppedByUser); rows that keep coming without a wait are
// stopped by their reader with stopBetweenWaits().
bool takeUserStop();

// Stops the statement of a connection whose last call ended (no call waits)
// as a wait stops it after its bound: killed from a second connection, and
// the connection left unusable. StoppedByUser, or MayStillRun when the
// server could not be reached to stop it.
Ending stopBetweenWaits(st_mysql* mysql, const Login& login);

// Gives the windows their turn now (the idle hook), as a wait does after a
// moment.
void letWindowsRepaint();

// One step of a non-blocking call: given 0 it starts the call, given the
// events that happened (MYSQL_WAIT_* bits) it goes on. Returns the events
// the call waits for, 0 once it has ended.
using Step = std::function<int(int events)>;

// How long one call may go without a sign from the server before it is
// given up. Reckoned when the call starts.
class Bound {
public:
    // The wait limit: the calls of a statement of the user's.
    static Bound waitLimit();
    // `bound`, or the wait limit when shorter: the calls that are part of
    // connecting.
    static Bound within(std::chrono::milliseconds bound);
    // What is left until `deadline` (at least a millisecond), or the wait
    // limit when shorter: a call of a connect bounded as a whole.
    static Bound until(std::chrono::steady_clock::time_point deadline);
    // `bound` as it is, also beyond the wait limit: only for the connection
    // that stops a statement, which waits for the statement to end.
    static Bound exactly(std::chrono::milliseconds bound);

    // The bound of a call that starts now.
    std::chrono::milliseconds forCall() const;

private:
    enum class Kind { WaitLimit, Within, Until, Exactly };

    Kind kind_ = Kind::WaitLimit;
    std::chrono::milliseconds bound_{0};
    std::chrono::steady_clock::time_point deadline_{};
};

// Runs the call to its end, or gives it up after `bound`. `login` names the
// connection's login when a statement may be running on it (nullptr while
// connecting, when there is none to stop). After any ending but Finished the
// connection is unusable: its socket is shut down and every later call on it
// fails at once.
Ending run(st_mysql* mysql, const Step& step, const Login* login, const Bound& bound);

// The same for a call whose first step the caller took itself and which
// waits for `status` (not 0); `step` is only given events.
Ending resume(st_mysql* mysql, int status, const Step& step, const Login* login, const Bound& bound);

// Waits until `finished` (given how long it may block) says so or the
// deadline passes, letting the windows repaint after the first moment. True
// when finished.
bool waitWithWindows(const std::function<bool(std::chrono::milliseconds)>& finished,
                     std::chrono::steady_clock::time_point deadline);

// The poll() events that a call waiting for `status` (MYSQL_WAIT_* bits)
// waits for, and the MYSQL_WAIT_* events to hand it for what poll() saw.
short pollEventsFor(int status);
int libraryEventsFor(short revents, int status);

// The wait limit that KIVSQL_WAIT_SECONDS (`text`, or nullptr when it is not
// set) asks for: a positive number of seconds, at least a millisecond and at
// most a year; anything else leaves the default of 30 s.
std::chrono::milliseconds limitFromText(const char* text);

// The description of an ending other than Finished, in the process language.
std::string description(Ending ending);

} // namespace kiv::sqltab::bounded
