/*
 * Hands a connection or a result back through the client library's own release call.
 */
#include "sqltab/mysql_handles.h"

#include <mysql.h>

namespace kiv::sqltab {

void ConnectionCloser::operator()(st_mysql* handle) const noexcept { mysql_close(handle); }

void ResultFreer::operator()(st_mysql_res* result) const noexcept { mysql_free_result(result); }

} // namespace kiv::sqltab
