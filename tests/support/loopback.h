#pragma once

// Sockets of the tests' own on 127.0.0.1, where the test command allows TCP.

namespace kivtest {

// A TCP socket listening on a free port of 127.0.0.1, and the port; -1 and a
// test failure when there is none.
int listenOnLoopback(unsigned& port);

} // namespace kivtest
