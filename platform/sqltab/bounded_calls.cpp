/*
 * Turns the client library's non-blocking start/cont pairs into calls with a bounded wait. A step
 * given events 0 starts its call; later events continue it until its status is 0. A true return
 * says only that the call ended: the library's own result, passed back by reference, tells whether
 * it succeeded.
 */
#include "sqltab/bounded_calls.h"

#include "sqltab/tls_errors.h"

#include <mysql.h>

namespace kiv::sqltab::bounded {

Reply Calls::queryThenStore(std::string_view statement, ResultHandle* result)
{
    int failed = 0;
    if (!query(statement, failed))
        return Reply::NoReply;
    if (failed != 0)
        return Reply::Refused;
    if (!result)
        return Reply::Ran;
    MYSQL_RES* stored = nullptr;
    const bool inTime = storeResult(stored);
    // Taken over even when the wait ran out, so that a result which did arrive is freed.
    // Reply::Ran with an empty handle means no result set or a failed store.
    result->reset(stored);
    return inTime ? Reply::Ran : Reply::NoReply;
}

bool Calls::query(std::string_view statement, int& failed)
{
    clearTlsErrors();
    return finished([&](int events) {
        return events == 0 ? mysql_real_query_start(&failed, mysql_, statement.data(), statement.size())
                           : mysql_real_query_cont(&failed, mysql_, events);
    });
}

bool Calls::storeResult(MYSQL_RES*& result)
{
    return finished([&](int events) {
        return events == 0 ? mysql_store_result_start(&result, mysql_)
                           : mysql_store_result_cont(&result, mysql_, events);
    });
}

bool Calls::nextResult(int& status)
{
    return finished([&](int events) {
        return events == 0 ? mysql_next_result_start(&status, mysql_) : mysql_next_result_cont(&status, mysql_, events);
    });
}

bool Calls::fetchRow(MYSQL_RES* result, MYSQL_ROW& row)
{
    // Most rows are in the library's buffer already: the first step ends
    // the call, with nothing to wait for and nothing to set up.
    const int status = mysql_fetch_row_start(&row, result);
    if (status == 0) {
        ending_ = Ending::Finished;
        return true;
    }
    // The fetch is already started, so it goes to resume() with its status; run() would call
    // step(0) first.
    const Step step = [&](int events) { return mysql_fetch_row_cont(&row, result, events); };
    ending_ = resume(mysql_, status, step, login_, bound_);
    return ending_ == Ending::Finished;
}

Pending Calls::discardPendingResults()
{
    while (mysql_more_results(mysql_)) {
        int status = 0;
        if (!nextResult(status))
            return Pending::NotFinished;
        // -1 means no further result and leaves no error; a positive status is a failure.
        if (status != 0)
            return mysql_errno(mysql_) == 0 ? Pending::Read : Pending::Failed;
        MYSQL_RES* stored = nullptr;
        const bool inTime = storeResult(stored);
        ResultHandle pending(stored);
        if (!inTime)
            return Pending::NotFinished;
        // A statement without columns, such as an UPDATE, rightly stores nothing: field count 0
        // and errno 0 let the loop go on.
        if (!pending && (mysql_field_count(mysql_) != 0 || mysql_errno(mysql_) != 0))
            return Pending::Failed;
    }
    return Pending::Read;
}

bool Calls::finished(const Step& step)
{
    ending_ = run(mysql_, step, login_, bound_);
    return ending_ == Ending::Finished;
}

} // namespace kiv::sqltab::bounded
