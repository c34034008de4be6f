#pragma once

// Peers of the tests' own on 127.0.0.1 that stand where a MySQL server is
// expected: a rogue server that speaks just enough of the protocol to see
// what a client sends it, and a proxy in front of a real server that can
// strip the TLS offer from the greeting or let the server's bytes trickle.
// Each connection is served on a thread of its own; what the client sent is
// kept per connection for the test to look at.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivtest {

class TcpPeer {
public:
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;
    virtual ~TcpPeer();

    // "127.0.0.1:port", for the server setting.
    std::string server() const;
    // How many connections were accepted so far.
    std::size_t connections() const;
    // The bytes the client sent on connection `index` (from 0), once that
    // connection has ended (or after five seconds).
    std::string received(std::size_t index) const;

protected:
    TcpPeer();
    // Starts accepting; called by the peer's constructor once it is set up.
    void start();
    // Stops accepting and serving, and waits for the threads; called by the
    // peer's destructor, before its members go.
    void stop();
    // Serves one accepted connection until it ends or the peer stops.
    virtual void serve(int client, std::size_t index) = 0;
    // Keeps bytes the client sent on connection `index`.
    void keep(std::size_t index, const char* bytes, std::size_t size);
    bool stopping() const;

private:
    void acceptLoop();

    int listener_ = -1;
    unsigned port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    bool stopping_ = false;
    std::vector<bool> served_;
    std::vector<std::string> received_;
    std::vector<int> clients_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// A server that sends a protocol-10 greeting offering mysql_native_password,
// with or without TLS among its capabilities, and keeps whatever the client
// answers. Given a login to switch to, it asks for it once the client's
// first answer has come, and keeps what follows.
class RogueServer : public TcpPeer {
public:
    explicit RogueServer(bool offersTls, std::string switchTo = {});
    ~RogueServer() override;

private:
    void serve(int client, std::size_t index) override;

    bool offersTls_;
    std::string switchTo_;
};

// Relays every connection to a real server on 127.0.0.1. From the
// connection numbered `stripFrom` on (none when negative) the greeting's TLS
// offer is taken out; with `trickle` set, the server's bytes after its
// greeting reach the client 20 a second.
class ServerProxy : public TcpPeer {
public:
    ServerProxy(unsigned serverPort, int stripFrom, bool trickle);
    ~ServerProxy() override;

    // Held, the proxy stops relaying without closing anything: bytes stay
    // where they are, new connections are accepted and left waiting, as on
    // a path that went silent. Let go, it relays what was held.
    void hold(bool held) { held_ = held; }

private:
    void serve(int client, std::size_t index) override;

    unsigned serverPort_;
    int stripFrom_;
    bool trickle_;
    std::atomic<bool> held_{false};
};

} // namespace kivtest
