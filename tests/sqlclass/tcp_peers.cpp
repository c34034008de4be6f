/*
 * Plays the server's side of a MySQL connection on the loopback address and records what clients
 * send. One thread accepts connections and gives each its own thread, which runs the derived
 * class's serve(); a connection's index is its place in the order of acceptance. One peer answers
 * with a made-up greeting and can ask for another authentication method, the other relays to a
 * real server and can alter, hold back or slow the traffic. The lists are shared under one mutex,
 * and a derived class must start its threads last in its constructor and stop them first in its
 * destructor.
 */
#include "tcp_peers.h"

#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>

namespace kivtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSlice = 50; // ms between looks at whether the peer stops

// Puts the protocol's header before the payload: three length bytes, lowest first, then the
// sequence number. The length leaves out the header, so 300 bytes of payload give 2c 01 00. A
// payload must stay below 16 MB to fit.
std::string packet(std::uint8_t sequence, const std::string& payload)
{
    std::string bytes;
    bytes.push_back(static_cast<char>(payload.size() & 0xff));
    bytes.push_back(static_cast<char>(payload.size() >> 8 & 0xff));
    bytes.push_back(static_cast<char>(payload.size() >> 16 & 0xff));
    bytes.push_back(static_cast<char>(sequence));
    return bytes + payload;
}

// send() may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a write to a closed connection into an error return; otherwise SIGPIPE would end the whole
// test program.
bool sendAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// The greeting of a server of protocol 10 (the capability bits as a MariaDB
// server of this age sends them), offering mysql_native_password.
std::string greeting(bool offersTls)
{
    // The TLS bit, 0x0800, is clear in this value; offering TLS makes it 0xffff.
    std::uint16_t low = 0xf7ff;
    if (offersTls)
        low |= 0x0800;
    std::string payload;
    payload += '\x0a';
    payload += std::string("5.5.5-10.11.0-test") + '\0';
    // The explicit length is needed because a string built from the bare literal would end at the
    // first zero byte.
    payload += std::string("\x07\x00\x00\x00", 4); // connection id
    payload += "abcdefgh";                         // scramble, first part
    payload += '\0';                               // filler
    payload += static_cast<char>(low & 0xff);
    payload += static_cast<char>(low >> 8);
    payload += '\x2d';                     // utf8mb4_general_ci
    payload += std::string("\x02\x00", 2); // status: autocommit
    payload += std::string("\xff\x81", 2); // capabilities, high bits
    payload += '\x15';                     // scramble length
    payload += std::string(10, '\0');
    // Eight bytes of the first part, these twelve and the closing NUL make the 21 (0x15) announced
    // above.
    payload += std::string("ijklmnopqrst") + '\0'; // scramble, second part
    payload += std::string("mysql_native_password") + '\0';
    return packet(0, payload);
}

} // namespace

// Only listens. The thread is left to the derived constructors, since serve() needs their members
// and cannot be reached while the base is being built.
TcpPeer::TcpPeer() { listener_ = listenOnLoopback(port_); }

TcpPeer::~TcpPeer()
{
    // The derived destructors have stopped the peer by now, so this call finds nothing left to do.
    stop();
    ::close(listener_);
}

void TcpPeer::start()
{
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// The order matters. The flag and the shutdowns come first, to wake threads blocked on a socket.
// The acceptor is joined next, so that threads_ can no longer grow while it is walked. The joins
// happen without the mutex, because a serving thread needs it to finish. Descriptors are closed
// last, when no thread can still use a number that the system might hand out again.
void TcpPeer::stop()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !acceptor_.joinable())
            return;
        stopping_ = true;
        for (int client : clients_)
            ::shutdown(client, SHUT_RDWR);
    }
    if (acceptor_.joinable())
        acceptor_.join();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    for (int client : clients_)
        ::close(client);
    clients_.clear();
}

bool TcpPeer::stopping() const
{
    std::lock_guard lock(mutex_);
    return stopping_;
}

void TcpPeer::acceptLoop()
{
    while (!stopping()) {
        pollfd watched{listener_, POLLIN, 0};
        if (::poll(&watched, 1, kSlice) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Held until the new thread is stored, so the entries of one connection get the same index
        // in the lists, and the thread cannot record anything before they are complete.
        std::lock_guard lock(mutex_);
        const std::size_t index = received_.size();
        received_.emplace_back();
        served_.push_back(false);
        clients_.push_back(client);
        threads_.emplace_back([this, client, index] {
            serve(client, index);
            std::lock_guard ended(mutex_);
            // Set once serve() has returned, which is what received() waits for.
            served_[index] = true;
            ended_.notify_all();
        });
    }
}

std::string TcpPeer::server() const { return "127.0.0.1:" + std::to_string(port_); }

std::size_t TcpPeer::connections() const
{
    std::lock_guard lock(mutex_);
    return received_.size();
}

// Waits up to five seconds for the connection to end, so that a test reads the complete record.
// After that it returns what has arrived so far, or an empty string if there was no such
// connection.
std::string TcpPeer::received(std::size_t index) const
{
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, std::chrono::seconds(5), [&] { return index < served_.size() && served_[index]; });
    return index < received_.size() ? received_[index] : std::string();
}

void TcpPeer::keep(std::size_t index, const char* bytes, std::size_t size)
{
    std::lock_guard lock(mutex_);
    received_[index].append(bytes, size);
}

RogueServer::RogueServer(bool offersTls, std::string switchTo) : offersTls_(offersTls), switchTo_(std::move(switchTo))
{
    start();
}

// Stopping cannot be left to the base destructor: by then the members that serve() reads are gone,
// while its threads could still be running.
RogueServer::~RogueServer() { stop(); }

void RogueServer::serve(int client, std::size_t index)
{
    if (!sendAll(client, greeting(offersTls_)))
        return;
    // With no method to switch to, the switch counts as done and the peer only listens.
    bool switched = switchTo_.empty();
    char buffer[4096];
    // Until the client hangs up, or for a few seconds.
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (!stopping() && Clock::now() < until) {
        pollfd watched{client, POLLIN, 0};
        if (::poll(&watched, 1, kSlice) <= 0)
            continue;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        keep(index, buffer, static_cast<std::size_t>(got));
        if (!switched) {
            // The client's answer to the greeting is packet 1; the switch is 2.
            switched = true;
            // The 0xfe byte opens a request to switch authentication, followed by the method's
            // name and a new scramble of 20 bytes, each ended by a NUL.
            sendAll(client, packet(2, '\xfe' + switchTo_ + '\0' + "abcdefghijklmnopqrst" + '\0'));
        }
    }
}

// A negative stripFrom alters no connection; 1 leaves connection 0 as it is and strips the TLS
// offer from those after it.
ServerProxy::ServerProxy(unsigned serverPort, int stripFrom, bool trickle)
    : serverPort_(serverPort), stripFrom_(stripFrom), trickle_(trickle)
{
    start();
}

ServerProxy::~ServerProxy() { stop(); }

void ServerProxy::serve(int client, std::size_t index)
{
    // A held connection is accepted but gets no greeting, and the real server is not contacted
    // until the hold ends.
    while (held_ && !stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(kSlice));
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(serverPort_));
    // Shutting down the client's socket lets it see the end at once. The descriptor itself is
    // closed later, by stop().
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(upstream);
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    const bool strip = stripFrom_ >= 0 && index >= static_cast<std::size_t>(stripFrom_);
    std::string greetingBytes; // the server's greeting, until it is whole
    bool greeted = false;
    std::deque<char> toClient;
    Clock::time_point nextDrop = Clock::now();
    char buffer[16384];
    bool open = true;
    while (open && !stopping()) {
        // A hold in mid-connection reads from neither side, so data waits in the system's socket
        // buffers and nothing is lost.
        if (held_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSlice));
            continue;
        }
        pollfd watched[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(watched, 2, kSlice) < 0)
            break;
        // Hang-ups and errors are included so that recv() reports them and the loop ends, instead
        // of poll() returning at once over and over.
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            keep(index, buffer, static_cast<std::size_t>(got));
            open = sendAll(upstream, std::string(buffer, static_cast<std::size_t>(got)));
        }
        if (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            if (greeted) {
                toClient.insert(toClient.end(), buffer, buffer + got);
            } else {
                greetingBytes.append(buffer, static_cast<std::size_t>(got));
                // The greeting may arrive in pieces, so its length is taken from the header once
                // four bytes are there, and it is passed on only when 4 + length bytes have come.
                const std::size_t length = greetingBytes.size() >= 4
                                               ? (static_cast<unsigned char>(greetingBytes[0])
                                                  | static_cast<unsigned char>(greetingBytes[1]) << 8
                                                  | static_cast<unsigned char>(greetingBytes[2]) << 16)
                                               : 0;
                if (greetingBytes.size() >= 4 && greetingBytes.size() >= 4 + length) {
                    greeted = true;
                    if (strip) {
                        // The low capability bits follow the version's NUL,
                        // the connection id, the scramble and a filler.
                        const std::size_t at = greetingBytes.find('\0', 5) + 1 + 4 + 8 + 1;
                        // The search starts at 5, past the header and the protocol byte. A version
                        // of 18 characters has its NUL at 23, which puts the low capability byte
                        // at 37 and the next at 38; 0x08 in that second byte is the 0x0800 that
                        // offers TLS.
                        greetingBytes[at + 1] = static_cast<char>(greetingBytes[at + 1] & ~0x08);
                    }
                    // The greeting goes on at once; whatever came with it
                    // joins the rest.
                    open = sendAll(client, greetingBytes.substr(0, 4 + length));
                    toClient.insert(toClient.end(), greetingBytes.begin() + static_cast<long>(4 + length),
                                    greetingBytes.end());
                }
            }
        }
        // When trickling, 20 bytes go out per second, the first portion at once: a reply of 100
        // bytes takes five portions and about four seconds. Otherwise the whole queue is sent.
        if (!toClient.empty() && Clock::now() >= nextDrop) {
            const std::size_t count = trickle_ ? std::min<std::size_t>(20, toClient.size()) : toClient.size();
            const std::string part(toClient.begin(), toClient.begin() + static_cast<long>(count));
            toClient.erase(toClient.begin(), toClient.begin() + static_cast<long>(count));
            // Testing open first keeps an earlier failed send from being overwritten by a later
            // success.
            open = open && sendAll(client, part);
            if (trickle_)
                nextDrop = Clock::now() + std::chrono::seconds(1);
        }
    }
    ::close(upstream);
    ::shutdown(client, SHUT_RDWR);
}

} // namespace kivtest
