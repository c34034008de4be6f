#pragma once

// The throwaway test server that scripts/test.sh starts, and a connection of
// the tests' own to look at it without going through the program.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct st_mysql;

namespace kivtest {

// Credentials from the environment that scripts/test.sh exports.
struct TestServer {
    static std::string server() { return "localhost"; }
    static std::string user();
    static std::string password();
    static std::string database();
    static std::string socket();
    // Stops or starts the test server (scripts/test-server-ctl.sh); false when it failed.
    static bool stop();
    static bool start();
};

using Row = std::vector<std::optional<std::string>>;

// A connection of the test's own, as the program's user on the test
// database, or as the server's root user. Every failure is a test failure
// (ADD_FAILURE with the server's error number and text).
class AdminConnection {
public:
    explicit AdminConnection(bool asRoot = false);
    // As the root user of another server of the test command's, over its
    // unix socket (a cluster node's), on `database`.
    AdminConnection(const std::string& socket, const std::string& database);
    ~AdminConnection();
    AdminConnection(const AdminConnection&) = delete;
    AdminConnection& operator=(const AdminConnection&) = delete;

    // Runs a statement; returns the server's error number (0 on success).
    unsigned exec(const std::string& sql);
    // Runs a query and returns all its rows; NULL is nullopt.
    std::vector<Row> query(const std::string& sql);
    // The first column of the first row, or nullopt.
    std::optional<std::string> scalar(const std::string& sql);

    // Connections to the test database by the program's user, not counting this one.
    int programConnections();

private:
    struct Closer {
        void operator()(st_mysql* handle) const;
    };
    void open(const std::string& user, const std::string& password, const std::string& database,
              const std::string& socket);
    std::unique_ptr<st_mysql, Closer> mysql_;
};

// Drops and re-creates the stock table as the application creates it.
void recreateStockTable(AdminConnection& db);

} // namespace kivtest
