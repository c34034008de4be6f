#include "sqltab/connect_attempt.h"

#include "core/text_table.h"
#include "sqltab/bounded_wait.h"
#include "sqltab/driver_texts.h"

#include <errmsg.h>
#include <mysql.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kiv::sqltab {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// CLIENT_SSL among the capabilities of the server's greeting.
constexpr unsigned kClientSsl = 0x0800;
// The logins that prove the password without sending it: a scramble of it
// (mysql_native_password) or a signature made with it (client_ed25519).
// caching_sha2_password and sha256_password send it, encrypted with a key
// that the server itself hands out; mysql_clear_password and dialog send it
// as it is.
constexpr const char* kLoginsWithoutPassword = "mysql_native_password,client_ed25519";
// How long the caller waits beyond the bound for an attempt that gave up on
// its own, so that its error is the library's rather than a guess.
constexpr milliseconds kGrace{250};

// How an attempt ended (Underway: it has not).
enum class Outcome { Underway, Connected, Failed, NoTls, GaveUp };

// What the caller and the attempt's thread share.
struct Job {
    Job(Login how, Clock::time_point until) : login(std::move(how)), deadline(until) {}

    const Login login;
    const Clock::time_point deadline;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;      // the thread has written its result
    bool abandoned = false; // the caller gave up; the thread keeps nothing
    int inLibrary = -1;     // the socket the library is working on during a step, else -1

    // Written by the thread before `done`.
    Outcome outcome = Outcome::Failed;
    ConnectionHandle handle;
    unsigned errorNumber = 0;
    std::string errorText;
    bool ranOutOfTime = false;
};

// Attempts the caller gave up on while they were still inside the client
// library, by host name. Stuck in a name lookup that a silent name server
// never answers, an attempt holds its thread and the lookup's socket until
// the resolver's own timeouts pass: a further connect to that name waits for
// it rather than starting another, so that they cannot pile up.
struct Lingering {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<std::string, int> byHost;
};

Lingering& lingering()
{
    static Lingering attempts;
    return attempts;
}

bool gaveUp(Job& job)
{
    std::lock_guard lock(job.mutex);
    return job.abandoned || Clock::now() >= job.deadline;
}

// Waits for `events` on the socket until the deadline; the events that
// happened, 0 at the deadline.
short awaitSocket(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd watched{socket, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready > 0)
            return watched.revents;
        if (ready < 0 && errno != EINTR)
            return POLLERR;
    }
}

enum class Greeting { OffersTls, NoTls, NotAGreeting, ErrorOrClosed, GaveUp };

// Reads the server's greeting without taking it from the socket, before the
// library reads it. `status` is what the library waits for: while the TCP
// connect is under way (write), its end is awaited first; a connect that
// failed is left to the library, which reads the socket's error itself.
Greeting peekGreeting(int socket, int status, Clock::time_point deadline)
{
    if (status & MYSQL_WAIT_WRITE) {
        const short happened = awaitSocket(socket, POLLOUT, deadline);
        if (happened == 0)
            return Greeting::GaveUp;
        if (happened & (POLLERR | POLLHUP | POLLNVAL))
            return Greeting::ErrorOrClosed;
    }
    std::array<unsigned char, 512> bytes{};
    for (;;) {
        const short happened = awaitSocket(socket, POLLIN, deadline);
        if (happened == 0)
            return Greeting::GaveUp;
        if (happened & (POLLERR | POLLNVAL))
            return Greeting::ErrorOrClosed;
        const ssize_t got = ::recv(socket, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (got <= 0)
            return Greeting::ErrorOrClosed;
        const std::size_t have = static_cast<std::size_t>(got);
        // A packet: three bytes of length, a sequence number, the payload.
        if (have >= 5 && bytes[4] == 0xff)
            return Greeting::ErrorOrClosed; // the server's refusal, which the library reports
        if (have >= 5 && bytes[4] != 10)
            return Greeting::NotAGreeting; // no protocol the library speaks either
        const std::size_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
        const std::size_t end = std::min(have, 4 + length);
        // Protocol 10: the server version up to a NUL, four bytes of
        // connection id, eight of scramble, a filler, then the low
        // capability bits.
        std::size_t version = 5;
        while (version < end && bytes[version] != 0)
            ++version;
        const std::size_t capabilities = version + 1 + 4 + 8 + 1;
        if (version < end && capabilities + 2 <= end) {
            const unsigned flags = bytes[capabilities] | bytes[capabilities + 1] << 8;
            return flags & kClientSsl ? Greeting::OffersTls : Greeting::NoTls;
        }
        if (have >= 4 + length || have == bytes.size())
            return Greeting::NotAGreeting;
        // Only part of the greeting is there; the socket stays readable, so
        // look again after a moment rather than at once.
        if (Clock::now() >= deadline)
            return Greeting::GaveUp;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

// Identifies the socket the library works on: a failed address makes it
// try the next one on a new socket, which may get the same number.
struct SocketIdentity {
    int socket = -1;
    ino_t inode = 0;
    bool operator==(const SocketIdentity&) const = default;
};

SocketIdentity identify(int socket)
{
    struct stat info {};
    if (socket < 0 || ::fstat(socket, &info) != 0)
        return {socket, 0};
    return {socket, info.st_ino};
}

class Attempt {
public:
    explicit Attempt(const std::shared_ptr<Job>& job) : job_(job), login_(job->login) {}

    void run()
    {
        // The socket may be shut down under a call of the library; a write
        // to it must fail, not end the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        ConnectionHandle handle(mysql_init(nullptr));
        if (!handle)
            return finish(Outcome::Failed, handle, false);
        mysql_ = handle.get();
        prepareHandle(mysql_, login_);

        MYSQL* connected = nullptr;
        step_ = [&](int events) {
            return events == 0 ? startConnect(&connected, mysql_, login_)
                               : mysql_real_connect_cont(&connected, mysql_, events);
        };
        int status = libraryStep(0);
        Outcome cut = Outcome::Underway;
        while (status != 0) {
            if (gaveUp(*job_)) {
                cut = Outcome::GaveUp;
                break;
            }
            const int socket = static_cast<int>(mysql_get_socket(mysql_));
            if (login_.overTcp() && socket >= 0 && !(identify(socket) == checked_)) {
                cut = checkGreeting(socket, status);
                if (cut != Outcome::Underway)
                    break;
            }
            const int events = awaitLibrary(socket, status);
            if (events == 0) {
                cut = Outcome::GaveUp;
                break;
            }
            status = libraryStep(events);
        }
        if (status != 0) {
            endCall(status);
            return finish(cut, handle, false);
        }
        if (!connected)
            return finish(Outcome::Failed, handle, false);
        keepNonBlocking(mysql_);
        // The greeting was read before the library answered it, so this
        // cannot happen; should the library ever answer first, the login has
        // gone out, but the connection is still not used.
        if (login_.overTcp() && login_.options.asksForTls() && !mysql_get_ssl_cipher(mysql_))
            return finish(Outcome::NoTls, handle, false);
        finish(Outcome::Connected, handle, true);
    }

private:
    int libraryStep(int events)
    {
        {
            std::lock_guard lock(job_->mutex);
            job_->inLibrary = mysql_ ? static_cast<int>(mysql_get_socket(mysql_)) : -1;
        }
        const int status = step_(events);
        std::lock_guard lock(job_->mutex);
        job_->inLibrary = -1;
        return status;
    }

    // Decides on the greeting before the library answers it: refuses a
    // server without TLS where the option files ask for it, and allows only
    // logins that keep the password where the connection stays unencrypted.
    Outcome checkGreeting(int socket, int status)
    {
        const Greeting greeting = peekGreeting(socket, status, job_->deadline);
        if (greeting == Greeting::GaveUp)
            return Outcome::GaveUp;
        if (greeting == Greeting::ErrorOrClosed)
            return Outcome::Underway; // the library reads the error and answers nothing
        const bool offersTls = greeting == Greeting::OffersTls;
        if (!offersTls && login_.options.asksForTls())
            return Outcome::NoTls;
        if (!(offersTls && login_.encryptsWhenOffered()))
            mysql_optionsv(mysql_, MARIADB_OPT_RESTRICTED_AUTH, kLoginsWithoutPassword);
        checked_ = identify(socket);
        return Outcome::Underway;
    }

    // The events the library waits for, or the library's own timeout; 0 at
    // the deadline.
    int awaitLibrary(int socket, int status)
    {
        const short events = bounded::pollEventsFor(status);
        Clock::time_point until = job_->deadline;
        const bool ownTimeout = (status & MYSQL_WAIT_TIMEOUT) != 0;
        if (ownTimeout)
            until = std::min(until, Clock::now() + milliseconds(mysql_get_timeout_value_ms(mysql_)));
        if (events == 0)
            std::this_thread::sleep_until(until);
        const short happened = events ? awaitSocket(socket, events, until) : 0;
        if (happened == 0)
            return ownTimeout && Clock::now() < job_->deadline ? MYSQL_WAIT_TIMEOUT : 0;
        return bounded::libraryEventsFor(happened, status);
    }

    // Ends a call that is still under way: with its socket shut down
    // nothing more leaves it, and every step fails at once.
    void endCall(int status)
    {
        ::shutdown(static_cast<int>(mysql_get_socket(mysql_)), SHUT_RDWR);
        for (int steps = 0; status != 0 && steps < 1000; ++steps) {
            const int ready = status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
            status = libraryStep(ready ? ready : MYSQL_WAIT_TIMEOUT);
        }
    }

    // Hands the result over: the handle when connected, else the library's
    // error, read before the handle is closed. A handle the caller does not
    // take is closed here, before the caller goes on, so that its socket is
    // gone by then.
    void finish(Outcome outcome, ConnectionHandle& handle, bool handOver)
    {
        std::unique_lock lock(job_->mutex);
        job_->outcome = outcome;
        job_->ranOutOfTime = Clock::now() >= job_->deadline - milliseconds(50);
        job_->errorNumber = handle ? mysql_errno(handle.get()) : CR_OUT_OF_MEMORY;
        job_->errorText = handle ? mysql_error(handle.get()) : "";
        if (handOver && !job_->abandoned) {
            job_->handle = std::move(handle);
        } else {
            lock.unlock();
            handle.reset();
            lock.lock();
        }
        job_->done = true;
        job_->ended.notify_all();
        const bool abandoned = job_->abandoned;
        lock.unlock();
        if (abandoned) {
            Lingering& given = lingering();
            std::lock_guard lingeringLock(given.mutex);
            if (--given.byHost[login_.host] <= 0)
                given.byHost.erase(login_.host);
            given.ended.notify_all();
        }
    }

    std::shared_ptr<Job> job_;
    const Login& login_;
    MYSQL* mysql_ = nullptr;
    bounded::Step step_;
    SocketIdentity checked_;
};

// A TLS failure of the client library, with what the option files asked
// for, so that the user learns which check refused the server.
std::string tlsFailure(const Login& how, const std::string& reason)
{
    const ClientOptions& options = how.options;
    std::string asked;
    if (!options.sslCa.empty())
        asked = text(TextId::SignedByCaFile, options.sslCa);
    else if (!options.sslCapath.empty())
        asked = text(TextId::SignedByCaDirectory, options.sslCapath);
    else if (options.verifyServerCert)
        asked = text(TextId::SignedBySystemCa);
    if (options.verifyServerCert)
        asked += text(TextId::IssuedForHost, how.host);
    if (asked.empty())
        return reason;
    return reason + text(TextId::OptionFilesAskFor, asked);
}

} // namespace

ConnectResult connectWithin(const Login& login, milliseconds bound, std::optional<milliseconds> named)
{
    // The library sets up its process-wide state on first use; that must
    // not happen on two threads at once.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mysql_library_init(0, nullptr, nullptr); });

    bound = std::min(bound, waitLimit());
    const milliseconds shown = std::min(named.value_or(bound), waitLimit());
    const Clock::time_point start = Clock::now();
    ConnectResult result;
    Lingering& given = lingering();
    const bool lookupFree = bounded::waitWithWindows(
        [&](milliseconds slice) {
            std::unique_lock lock(given.mutex);
            return given.ended.wait_for(lock, slice, [&] { return given.byHost.count(login.host) == 0; });
        },
        start + bound);
    if (!lookupFree) {
        result.errorNumber = CR_CONNECTION_ERROR;
        result.errorText = text(TextId::NoAnswerWithin, secondsText(shown));
        return result;
    }
    const auto job = std::make_shared<Job>(login, start + bound);
    try {
        std::thread([job] { Attempt(job).run(); }).detach();
    } catch (const std::system_error&) {
        result.errorNumber = CR_OUT_OF_MEMORY;
        result.errorText = text(TextId::OutOfMemory);
        return result;
    }
    const bool ended = bounded::waitWithWindows(
        [&](milliseconds slice) {
            std::unique_lock lock(job->mutex);
            return job->ended.wait_for(lock, slice, [&] { return job->done; });
        },
        start + bound + kGrace);

    std::unique_lock lingeringLock(given.mutex);
    std::unique_lock lock(job->mutex);
    if (!ended && !job->done) {
        // Stuck inside the library (a name that does not resolve, a TLS
        // handshake that trickles): the thread ends on its own once the
        // library returns; shutting its socket down hurries that.
        job->abandoned = true;
        ++given.byHost[login.host];
        lingeringLock.unlock();
        if (job->inLibrary >= 0)
            ::shutdown(job->inLibrary, SHUT_RDWR);
        result.errorNumber = CR_CONNECTION_ERROR;
        result.errorText = text(TextId::NoAnswerWithin, secondsText(shown));
        return result;
    }
    if (lingeringLock.owns_lock())
        lingeringLock.unlock();
    result.errorNumber = job->errorNumber;
    switch (job->outcome) {
    case Outcome::Connected:
        result.handle = std::move(job->handle);
        result.errorNumber = 0;
        return result;
    case Outcome::NoTls:
        result.errorNumber = CR_SSL_CONNECTION_ERROR;
        result.errorText = text(TextId::NoTlsOffered);
        return result;
    case Outcome::Underway:
    case Outcome::GaveUp:
    case Outcome::Failed: break;
    }
    if (result.errorNumber == CR_PLUGIN_NOT_ALLOWED) {
        // The library's own text names the wrong login.
        result.errorText = text(TextId::PasswordNeedsTls);
    } else if (result.errorNumber == CR_OUT_OF_MEMORY && job->errorText.empty()) {
        result.errorText = text(TextId::OutOfMemory);
    } else if (result.errorNumber == CR_SSL_CONNECTION_ERROR) {
        result.errorText = tlsFailure(login, job->errorText);
    } else {
        result.errorText = job->errorText;
    }
    // Given up, by the attempt or by the library's own connect timeout: say
    // how long the server was given.
    if (job->outcome == Outcome::GaveUp || job->ranOutOfTime) {
        if (result.errorNumber == 0)
            result.errorNumber = CR_CONNECTION_ERROR;
        result.errorText = text(TextId::NoAnswerWithin, secondsText(shown))
                           + (result.errorText.empty() ? std::string() : " (" + result.errorText + ")");
    }
    return result;
}

} // namespace kiv::sqltab
