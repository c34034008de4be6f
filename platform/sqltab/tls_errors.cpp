/*
 * Empties the calling thread's OpenSSL error queue, so old entries cannot be taken for a later
 * call's failure.
 */
#include "sqltab/tls_errors.h"

#include <openssl/err.h>

namespace kiv::sqltab {

void clearTlsErrors() { ERR_clear_error(); }

} // namespace kiv::sqltab
