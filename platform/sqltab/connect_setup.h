#pragma once

// Where and as whom the driver connects, and how a client library handle is
// set up for it. The driver's own connections and the second connection that
// stops a statement of one of them are set up the same way.

#include "sqltab/option_files.h"

#include <chrono>
#include <string>

struct st_mysql;

namespace kiv::sqltab {

struct Login {
    std::string host;  // one entry of the server setting; "" for the library's default
    unsigned port = 0; // the entry's port; 0: the option files' or the library's
    std::string user;
    std::string password;
    std::string database;
    ClientOptions options; // from the user's option files

    // Over TCP, rather than the local socket: a port given, or a host other
    // than "localhost" (the library's rule for a host without a port).
    bool overTcp() const;
    // TLS is taken when the server offers it: over TCP, unless the option
    // files switch it off (and then still when they ask for verification).
    bool encryptsWhenOffered() const;
    // The connect timeout: the option files' connect-timeout, else 10 s.
    std::chrono::seconds connectTimeout() const;
};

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
