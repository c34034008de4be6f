/*
 * Derives from a login's settings whether it connects over TCP, whether it accepts TLS when
 * offered and how long connecting may take; a timeout of 0 counts as unset.
 */
#include "sqltab/login.h"

namespace kiv::sqltab {

namespace {

constexpr std::chrono::seconds kDefaultConnectTimeout{10};

} // namespace

bool Login::overTcp() const { return port != 0 || (!host.empty() && host != "localhost"); }

bool Login::encryptsWhenOffered() const
{
    return overTcp() && (options.ssl.value_or(true) || options.verifyServerCert);
}

std::chrono::seconds Login::connectTimeout() const
{
    const unsigned seconds = options.connectTimeout.value_or(0);
    return seconds > 0 ? std::chrono::seconds(seconds) : kDefaultConnectTimeout;
}

} // namespace kiv::sqltab
