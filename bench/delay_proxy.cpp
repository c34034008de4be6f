#include "delay_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from one end, to be written to the other once `due`; a chunk
// with `end` set stands for the reader's end of file, passed on as a
// shutdown of the writing side.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
    bool end = false;
};

// One direction of a connection.
struct Flow {
    std::deque<Chunk> queue;
    std::size_t written = 0; // of queue.front()
    bool readEnded = false;
    bool writeEnded = false;
    bool blocked = false; // the last write filled the socket's buffer
};

struct Link {
    int client = -1;
    int server = -1; // -1 until the held-back connect is made
    Clock::time_point connectAt;
    Flow up;   // client to server
    Flow down; // server to client
    // Whose burst came last; the accepted connection starts with the
    // client's (the handshake's ACK, which the greeting answers).
    bool clientSpokeLast = true;
    bool failed = false;

    bool finished() const { return failed || (up.writeEnded && down.writeEnded); }
};

void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The proxy passes bytes on as they come: Nagle's wait for an ACK would add
// a delay of its own to every small write.
void setNoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in loopback(unsigned port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

int connectToServer(unsigned port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    setNoDelay(fd);
    setNonBlocking(fd);
    return fd;
}

// Writes what is due of the flow to `to`; false when the connection failed.
bool flush(Flow& flow, int to, Clock::time_point now)
{
    flow.blocked = false;
    while (!flow.queue.empty() && flow.queue.front().due <= now) {
        Chunk& chunk = flow.queue.front();
        if (chunk.end) {
            shutdown(to, SHUT_WR);
            flow.writeEnded = true;
            flow.queue.pop_front();
            continue;
        }
        const ssize_t sent =
            send(to, chunk.bytes.data() + flow.written, chunk.bytes.size() - flow.written, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                flow.blocked = true;
                return true;
            }
            if (errno == EINTR)
                continue;
            return false;
        }
        flow.written += static_cast<std::size_t>(sent);
        if (flow.written == chunk.bytes.size()) {
            flow.queue.pop_front();
            flow.written = 0;
        }
    }
    return true;
}

// Reads what `from` has into the flow, due one delay from now. Returns the
// number of bytes read, 0 at end of file, -1 when nothing was there, -2 when
// the connection failed.
ssize_t take(Flow& flow, int from, Clock::time_point due)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got > 0) {
            flow.queue.push_back({due, std::string(buffer, static_cast<std::size_t>(got)), false});
            return got;
        }
        if (got == 0) {
            flow.readEnded = true;
            flow.queue.push_back({due, {}, true});
            return 0;
        }
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

} // namespace

DelayProxy::DelayProxy(unsigned serverPort, std::chrono::microseconds oneWay) : serverPort_(serverPort), oneWay_(oneWay)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0)
        throw std::runtime_error("proxy: socket failed");
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0
        || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        throw std::runtime_error(std::string("proxy: cannot listen on 127.0.0.1: ") + std::strerror(errno));
    }
    port_ = ntohs(address.sin_port);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(listener_);
        throw std::runtime_error("proxy: pipe failed");
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    thread_ = std::thread([this] { run(); });
}

DelayProxy::~DelayProxy() { stop(); }

void DelayProxy::stop()
{
    if (!thread_.joinable())
        return;
    const char byte = 0;
    while (write(wakeWrite_, &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(wakeRead_);
    close(wakeWrite_);
    close(listener_);
}

void DelayProxy::run()
{
    std::list<Link> links;
    std::vector<pollfd> fds;
    // Which link and end each entry of fds after the first two is.
    struct Slot {
        Link* link;
        bool clientEnd;
    };
    std::vector<Slot> slots;
    const auto closeLink = [](Link& link) {
        close(link.client);
        if (link.server >= 0)
            close(link.server);
    };

    for (;;) {
        Clock::time_point now = Clock::now();
        Clock::time_point wakeAt = Clock::time_point::max();
        for (Link& link : links) {
            if (link.server < 0 && !link.failed) {
                if (link.connectAt <= now) {
                    link.server = connectToServer(serverPort_);
                    link.failed = link.server < 0;
                } else {
                    wakeAt = std::min(wakeAt, link.connectAt);
                }
            }
            if (link.server >= 0 && !link.failed)
                link.failed = !flush(link.up, link.server, now) || !flush(link.down, link.client, now);
            for (const Flow* flow : {&link.up, &link.down})
                if (!flow->queue.empty() && !flow->blocked)
                    wakeAt = std::min(wakeAt, flow->queue.front().due);
        }
        for (auto it = links.begin(); it != links.end();) {
            if (it->finished()) {
                closeLink(*it);
                it = links.erase(it);
            } else {
                ++it;
            }
        }

        fds.assign({{wakeRead_, POLLIN, 0}, {listener_, POLLIN, 0}});
        slots.clear();
        for (Link& link : links) {
            short clientEvents = link.up.readEnded ? 0 : POLLIN;
            if (link.down.blocked)
                clientEvents |= POLLOUT;
            // An end with nothing to wait for is left out: once both of its
            // directions are shut, poll would report its hang-up at once and
            // for ever.
            fds.push_back({clientEvents != 0 ? link.client : -1, clientEvents, 0});
            slots.push_back({&link, true});
            if (link.server >= 0) {
                short serverEvents = link.down.readEnded ? 0 : POLLIN;
                if (link.up.blocked)
                    serverEvents |= POLLOUT;
                fds.push_back({serverEvents != 0 ? link.server : -1, serverEvents, 0});
                slots.push_back({&link, false});
            }
        }
        timespec timeout{};
        timespec* wait = nullptr;
        if (wakeAt != Clock::time_point::max()) {
            const auto left = std::max(Clock::duration::zero(), wakeAt - now);
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(nanos / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
            wait = &timeout;
        }
        if (ppoll(fds.data(), fds.size(), wait, nullptr) < 0 && errno != EINTR)
            break;
        if (fds[0].revents != 0)
            break;

        now = Clock::now();
        const Clock::time_point due = now + oneWay_;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            Link& link = *slots[i - 2].link;
            if (link.failed)
                continue;
            if (slots[i - 2].clientEnd) {
                if (!link.up.readEnded && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t got = take(link.up, link.client, due);
                    if (got > 0)
                        link.clientSpokeLast = true;
                    link.failed = got == -2;
                }
            } else if (!link.down.readEnded && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = take(link.down, link.server, due);
                if (got > 0 && link.clientSpokeLast) {
                    link.clientSpokeLast = false;
                    ++roundTrips_;
                }
                link.failed = got == -2;
            }
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client < 0)
                    break;
                setNoDelay(client);
                Link& link = links.emplace_back();
                link.client = client;
                // SYN to the server, SYN-ACK back, ACK to the server: then
                // the server accepts, and its greeting takes one more delay.
                link.connectAt = now + 3 * oneWay_;
                ++roundTrips_;
                ++connections_;
            }
        }
    }
    for (Link& link : links)
        closeLink(link);
}

} // namespace kiv::bench
