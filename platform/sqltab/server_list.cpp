/*
 * Turns the server setting into the ordered list of entries to try. The setting is trimmed and cut
 * at the commas, and each trimmed piece is split into host and port. The first piece that cannot
 * be used ends the parsing with an error and no entries, so a caller never gets part of a list.
 */
#include "sqltab/server_list.h"

#include "core/text.h"
#include "core/text_table.h"

namespace kiv::sqltab {

namespace {

// A TCP port: 1 to 65535, decimal digits only.
bool parsePort(std::string_view digits, unsigned& port)
{
    // Five digits at most keep the value far from overflowing. Leading zeros count: "00080" is
    // port 80, "000080" is refused.
    if (digits.empty() || digits.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Port 0 is refused because 0 in an entry stands for no port given.
    if (value == 0 || value > 65535)
        return false;
    port = value;
    return true;
}

// One entry, already trimmed and not empty; false with `error` set when it
// cannot be used.
bool parseEntry(std::string_view text, ServerEntry& entry, std::string& error)
{
    entry.text = std::string(text);
    std::string_view host = text;
    std::string_view port;
    bool hasPort = false;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            // Qualified because the parameter `text` hides the function of that name.
            error = kiv::text(TextId::ServerBracketUnclosed, text);
            return false;
        }
        host = text.substr(1, close - 1);
        // "[::1]:3307" leaves the host "::1" and the rest ":3307".
        const std::string_view rest = text.substr(close + 1);
        if (host.empty()) {
            error = kiv::text(TextId::ServerNoAddress, text);
            return false;
        }
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = kiv::text(TextId::ServerOnlyPortAfter, text);
                return false;
            }
            port = rest.substr(1);
            // Kept apart from the port's text, so that "db1:" or "[::1]:" is refused for its empty
            // port instead of passing as an entry without one.
            hasPort = true;
        }
    } else {
        const std::size_t colon = text.find(':');
        // Two colons or more: a bare IPv6 address, which takes no port.
        if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            hasPort = true;
            if (host.empty()) {
                error = kiv::text(TextId::ServerNoHost, text);
                return false;
            }
        }
    }
    // Runs on the host after the split, so it also catches a stray bracket, as in "db1]", and a
    // blank before the colon, as in "db1 :3307".
    if (host.find_first_of("[] \t") != std::string_view::npos) {
        error = kiv::text(TextId::ServerNotHost, text);
        return false;
    }
    if (hasPort && !parsePort(port, entry.port)) {
        error = kiv::text(TextId::ServerPortRange, text);
        return false;
    }
    entry.host = std::string(host);
    return true;
}

} // namespace

ServerList parseServerList(std::string_view setting)
{
    ServerList list;
    const std::string_view whole = strippedView(setting);
    // Must come before the loop, which would report an empty setting as an empty entry.
    if (whole.empty()) {
        list.entries.emplace_back();
        return list;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = whole.find(',', start);
        const std::string_view piece =
            strippedView(whole.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Covers "db1,,db2" and also "db1,": after a trailing comma `start` equals the length,
        // where substr still yields an empty piece.
        if (piece.empty()) {
            list.entries.clear();
            list.error = text(TextId::ServerListEmptyEntry);
            return list;
        }
        ServerEntry entry;
        if (!parseEntry(piece, entry, list.error)) {
            list.entries.clear();
            return list;
        }
        list.entries.push_back(std::move(entry));
        if (comma == std::string_view::npos)
            return list;
        start = comma + 1;
    }
}

} // namespace kiv::sqltab
