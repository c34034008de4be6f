#pragma once

// The server setting: where the server is. One entry, or several separated
// by commas, tried in order:
//   host            the client library's default port (the local socket for
//                   "localhost"), as a bare host name has always meant
//   host:port       TCP to that port, "localhost:3307" included
//   [IPv6]:port     an IPv6 address with a port; "[::1]" alone works too
// A bare IPv6 address (more than one colon, no brackets) is a host name.
// Blanks around an entry are ignored.

#include <string>
#include <string_view>
#include <vector>

namespace kiv::sqltab {

struct ServerEntry {
    std::string host;  // without brackets; "" for the library's default host
    unsigned port = 0; // 0: none given
    std::string text;  // the entry as written, trimmed, for messages
};

struct ServerList {
    std::vector<ServerEntry> entries; // at least one when error is empty
    std::string error;                // why the setting cannot be used
};

// An empty setting (or one of blanks only) gives one entry with an empty
// host: the client library's default, the local server.
ServerList parseServerList(std::string_view setting);

} // namespace kiv::sqltab
