#pragma once

// A server elsewhere, played on 127.0.0.1: a TCP proxy in front of a real
// server that holds back every byte for a fixed time each way, and counts the
// round trips that its connections make.
//
// A round trip is a burst of the client's bytes followed by a burst of the
// server's, per connection, as the proxy receives them. Opening a connection
// costs two: the TCP handshake, which the kernel completes at once on
// 127.0.0.1 and which the proxy plays out by holding the connection to the
// server back for three one-way delays (SYN, SYN-ACK, ACK), and the server's
// greeting that answers it. A burst of the server's that follows none of the
// client's (a server that closes a connection) is no round trip. Without a
// delay a count can come out one higher now and then: the server may answer
// the first part of a burst (TLS 1.3 sends its session tickets on the
// client's Finished) before the proxy has read the part written right
// behind it (the login); with a delay the whole burst is read long before
// any answer can come.
//
// The proxy runs on a thread of its own; the counter may be read and reset
// from any thread.

#include <atomic>
#include <chrono>
#include <thread>

namespace kiv::bench {

class DelayProxy {
public:
    // Listens on 127.0.0.1 at a port of the kernel's choosing and relays each
    // connection to 127.0.0.1:serverPort. Throws std::runtime_error when it
    // cannot listen.
    DelayProxy(unsigned serverPort, std::chrono::microseconds oneWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    unsigned port() const { return port_; }
    std::chrono::microseconds oneWay() const { return oneWay_; }

    // Round trips since the last reset, over every connection.
    int roundTrips() const { return roundTrips_.load(); }
    void resetRoundTrips() { roundTrips_.store(0); }

    // Connections accepted so far.
    int connections() const { return connections_.load(); }

    // Stops relaying, closes every connection and waits for the thread;
    // the destructor does it too.
    void stop();

private:
    void run();

    unsigned serverPort_;
    std::chrono::microseconds oneWay_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    unsigned port_ = 0;
    std::atomic<int> roundTrips_{0};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

} // namespace kiv::bench
