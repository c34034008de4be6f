#pragma once

// How a client library handle is set up for a login (login.h). The
// driver's own connections and the second connection that stops a statement
// of one of them are set up the same way.

#include "sqltab/login.h"

struct st_mysql;

namespace kiv::sqltab {

// Sets up a fresh handle: non-blocking calls, no local files, utf8mb4, and
// TLS over TCP (taken when the server offers it; verified as the option
// files ask).
void prepareHandle(st_mysql* mysql, const Login& login);

// The first step of the non-blocking connect (mysql_real_connect_start).
int startConnect(st_mysql** connected, st_mysql* mysql, const Login& login);

// To be called once connected. The client library leaves the socket of a
// TLS connection in blocking mode after the TLS handshake, so that each later
// read would wait inside the library, out of the driver's reach; this puts
// it back into non-blocking mode, where the library hands the waits back.
void keepNonBlocking(st_mysql* mysql);

} // namespace kiv::sqltab
