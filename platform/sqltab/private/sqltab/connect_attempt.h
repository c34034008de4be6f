#pragma once

// Connecting to one entry of the server setting, for the driver's own
// connections and for the second connection that stops a statement of one of
// them: the same settings, the same checks, the same bound.
//
// Each attempt runs on a thread of its own, because two parts of a connect
// happen inside the client library without handing the wait back: resolving
// the host name and the TLS handshake. The caller waits for the thread,
// letting the windows repaint, and gives up at the bound; an attempt given up
// ends its own work and closes its handle when the library lets it.
//
// Over TCP the attempt reads the server's greeting before the library answers
// it. When the option files ask for TLS and the server (or whatever stands
// between) offers none, nothing is sent to it: not the user name, not a
// scramble of the password. Where the connection will not be encrypted, only
// logins that never send the password itself are allowed.

#include "sqltab/connect_setup.h"
#include "sqltab/mysql_handles.h"

#include <chrono>
#include <optional>
#include <string>

namespace kiv::sqltab {

struct ConnectResult {
    ConnectionHandle handle; // set when connected, in non-blocking mode
    unsigned errorNumber = 0;
    std::string errorText; // in the process language where the text is the driver's own
};

// Connects within `bound` (or the wait limit, when shorter). A connect that
// gets no answer in time says that the server was given `named` (when
// given): the whole connect timeout, of which kept connections took a part.
ConnectResult connectWithin(const Login& login, std::chrono::milliseconds bound,
                            std::optional<std::chrono::milliseconds> named = std::nullopt);

} // namespace kiv::sqltab
