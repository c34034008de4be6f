#pragma once

// The client library's calls on one connection, each run in its non-blocking
// form through bounded_wait.h and given up after its bound: sending a
// statement and storing its result, reading the results a statement leaves
// after its first, fetching a row. Every statement the driver sends goes
// through here: the user's, the questions of connecting (a cluster node's
// state, a kept connection's init_connect) and those of the connection that
// stops a statement. A call that did not finish has left the connection
// unusable; ending() tells how it ended.

#include "sqltab/bounded_wait.h"
#include "sqltab/mysql_handles.h"

#include <string_view>

struct st_mysql;
struct st_mysql_res;

namespace kiv::sqltab::bounded {

// How a statement sent by Calls::queryThenStore() was answered.
enum class Reply {
    Ran,     // the server ran it; its result, if one was asked for, is stored
    Refused, // the server answered with an error (the connection's error tells it); nothing stored
    NoReply, // a call was given up: ending() tells how
};

// What reading the results after a statement's first came to.
enum class Pending {
    Read,        // none left; the connection can take the next statement
    Failed,      // one of them is an error (a CALL that failed part way)
    NotFinished, // a call was given up: ending() tells how
};

class Calls {
public:
    // `login` as for run() in bounded_wait.h: the connection's login when a
    // statement of it is to be stopped on the server after its bound,
    // nullptr when it is only given up.
    Calls(st_mysql* mysql, const Login* login, Bound bound = Bound::waitLimit())
        : mysql_(mysql), login_(login), bound_(bound)
    {}

    // Sends the statement and, when the server ran it and `result` is given,
    // stores its result there (none for a statement without rows, or when
    // the rows could not be had: the connection's error tells which). The
    // query and the store are each given the bound.
    Reply queryThenStore(std::string_view statement, ResultHandle* result);

    // Sends the statement; `failed` is the library's answer (0: it ran). For
    // a result read in some other way than stored. False when given up.
    bool query(std::string_view statement, int& failed);
    bool storeResult(st_mysql_res*& result);
    bool nextResult(int& status);
    // `row` is nullptr at the end of the rows, or when they stopped coming
    // (the connection's error tells which).
    bool fetchRow(st_mysql_res* result, char**& row);

    // A CALL sends a status result after its rows. Left unread, it would make
    // every later statement on the connection fail with "Commands out of
    // sync"; this reads every result left and drops it.
    Pending discardPendingResults();

    Ending ending() const { return ending_; }

private:
    bool finished(const Step& step);

    st_mysql* mysql_;
    const Login* login_;
    Bound bound_;
    Ending ending_ = Ending::Finished;
};

} // namespace kiv::sqltab::bounded
