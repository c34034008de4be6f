/*
 * Lists the table through the client library alone and times it. The connection, the query, the
 * stored result and the building of five texts for each row all fall inside the timed part, and so
 * do freeing the result and closing the connection, because both end with the inner block before
 * the watch is read. The row texts are declared outside that block, as the row count and the first
 * and last lines are taken from them afterwards.
 */
#include "routes.h"

#include "bench_clock.h"
#include "raw_connection.h"
#include "stopwatch.h"

#include <mysql.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::bench {

namespace {

struct ResultFreer {
    void operator()(MYSQL_RES* result) const noexcept { mysql_free_result(result); }
};

using Texts = std::array<std::string, 5>;

// Returns a view into the stored result, so it must be copied before the result is freed; both
// text builders below do that. A column that was not found (index -1) and a NULL both give an
// empty view.
std::string_view field(MYSQL_ROW row, const unsigned long* lengths, int index)
{
    if (index < 0 || !row[index])
        return {};
    return {row[index], lengths[index]};
}

// The program's trimming: leading blanks, tabs and line ends, trailing blanks.
std::string trimmedText(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()
           && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\n' || text[begin] == '\r'))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && text[end - 1] == ' ')
        --end;
    return std::string(text.substr(begin, end - begin));
}

// The server sends an INT UNSIGNED as plain digits; four at least, zero-filled.
std::string codeText(std::string_view digits)
{
    // NULL stays empty instead of becoming "0000". Otherwise "42" becomes "0042", while "12345" is
    // already long enough and stays as it is.
    if (digits.empty())
        return {};
    std::string text;
    if (digits.size() < 4)
        text.assign(4 - digits.size(), '0');
    text.append(digits);
    return text;
}

std::string joined(const Texts& texts)
{
    std::string line = texts[0];
    for (std::size_t i = 1; i < texts.size(); ++i) {
        line += '|';
        line += texts[i];
    }
    return line;
}

} // namespace

RouteResult runRawRoute(const BenchServer& server)
{
    initialiseClientLibrary();
    RouteResult result;
    result.baseKib = peakResidentKib();
    const Stopwatch watch;

    std::vector<Texts> rows;
    {
        RawConnection db(server);
        if (mysql_real_query(db.get(), kStockQuery, std::string_view(kStockQuery).size()) != 0)
            db.fail("query");
        MYSQL_RES* storedResult = mysql_store_result(db.get());
        std::unique_ptr<MYSQL_RES, ResultFreer> stored(storedResult);
        if (!stored)
            db.fail("store");

        // Columns are found by name, since SELECT * fixes no order here. A name that is missing
        // keeps -1 and gives empty texts.
        std::array<int, 5> columns{-1, -1, -1, -1, -1};
        constexpr std::array<std::string_view, 5> kNames{"code", "description", "location", "stock", "price"};
        const MYSQL_FIELD* fields = mysql_fetch_fields(stored.get());
        for (unsigned i = 0; i < mysql_num_fields(stored.get()); ++i)
            for (std::size_t c = 0; c < kNames.size(); ++c)
                if (kNames[c] == std::string_view(fields[i].name, fields[i].name_length))
                    columns[c] = static_cast<int>(i);

        rows.reserve(mysql_num_rows(stored.get()));
        while (MYSQL_ROW row = mysql_fetch_row(stored.get())) {
            const unsigned long* lengths = mysql_fetch_lengths(stored.get());
            Texts& texts = rows.emplace_back();
            texts[0] = codeText(field(row, lengths, columns[0]));
            for (std::size_t c = 1; c < texts.size(); ++c)
                texts[c] = trimmedText(field(row, lengths, columns[c]));
        }
    }

    result.seconds = watch.seconds();
    result.cpuSeconds = watch.cpuSeconds();
    result.peakKib = peakResidentKib();
    result.rows = rows.size();
    if (!rows.empty()) {
        result.first = joined(rows.front());
        result.last = joined(rows.back());
    }
    return result;
}

} // namespace kiv::bench
