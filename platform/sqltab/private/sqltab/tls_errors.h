#pragma once

namespace kiv::sqltab {

// Empties this thread's queue of TLS errors. The TLS library keeps one queue
// per thread and the client library does not empty it: an error left there by
// one connection (a TLS connection that the server ended, a KILL) makes the
// next read of every other TLS connection on the thread look failed, "Lost
// connection". Called before each statement (Calls::query, bounded_calls.h)
// and each re-login of a kept connection, on the caller's thread; a new
// connection's handshake, which used to empty it as a side effect, runs on
// a thread of its own (connect_attempt.h).
void clearTlsErrors();

} // namespace kiv::sqltab
