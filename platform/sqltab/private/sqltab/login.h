#pragma once

// Where and as whom the driver connects: one entry of the server setting,
// the account, and what the user's MySQL option files say about it.

#include "sqltab/option_files.h"

#include <chrono>
#include <string>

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

} // namespace kiv::sqltab
