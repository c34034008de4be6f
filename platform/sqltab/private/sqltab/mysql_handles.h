#pragma once

// The single owners of the client library's handles. The structs are only
// forward-declared so that <mysql.h> stays inside the driver's .cpp files.

#include <memory>

struct st_mysql;
struct st_mysql_res;

namespace kiv::sqltab {

struct ConnectionCloser {
    void operator()(st_mysql* handle) const noexcept;
};

struct ResultFreer {
    void operator()(st_mysql_res* result) const noexcept;
};

using ConnectionHandle = std::unique_ptr<st_mysql, ConnectionCloser>;
using ResultHandle = std::unique_ptr<st_mysql_res, ResultFreer>;

} // namespace kiv::sqltab
