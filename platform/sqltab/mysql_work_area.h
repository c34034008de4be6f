#pragma once

#include "core/packed_rows.h"
#include "sqltab/sqltab.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace kiv::sqltab {

// A work area that holds all rows of a result in a compact copy of its own
// (PackedRows), read from the server row by row as they arrive: about half the
// memory of the client library's stored result, no allocation per row or
// field, and the connection is free again once the area is open. Fields are
// converted to values only when they are read. The copy can be given away
// whole (takeRows), as the program's list takes it over.
class MysqlWorkArea final : public WorkArea {
public:
    // Reads every row of `result`, a result being received
    // (mysql_use_result) on `mysql`, and positions on row 1. Raises OpenError
    // "Invalid field type", before reading any row, when a column has a type
    // the driver cannot hold, and OpenError with the client library's text
    // when the rows stop coming (connection lost, statement killed, out of
    // memory). The caller still owns and frees the result, which discards
    // any rows left unread.
    // `nextRow` receives the next row of `result` (mysql_fetch_row), nullptr
    // after the last one or when they stopped coming; it raises OpenError
    // when the server went silent for too long.
    MysqlWorkArea(std::string alias, int connection, st_mysql* mysql, st_mysql_res* result,
                  const std::function<char**()>& nextRow);

    const std::string& alias() const override { return alias_; }
    int connection() const override { return connection_; }

    std::size_t rowCount() const override { return rows_.size(); }
    std::size_t recordNumber() const override { return recordNumber_; }
    bool eof() const override { return recordNumber_ > rows_.size(); }
    // Clamps to row 1 and to the position past the last row.
    void skip(long rows = 1) override;
    void goTo(std::size_t recordNumber) override;

    std::size_t columnCount() const override { return columns_.size(); }
    const std::string& columnName(std::size_t index) const override;
    int columnIndex(std::string_view name) const override;
    Kind columnKind(std::size_t index) const override;
    int columnDecimals(std::size_t index) const override;

    Value field(std::string_view name) const override;
    Value field(std::size_t index) const override;
    std::string_view fieldText(std::size_t index) const override
    {
        column(index);
        return fields_[index];
    }
    bool isNull(std::size_t index) const override
    {
        column(index);
        return nulls_[index];
    }
    PackedRows takeRows() override;

private:
    enum class ColumnKind { Text, LongText, Integer, Decimal, Real, Date, DateTime };

    struct Column {
        std::string name;
        ColumnKind kind = ColumnKind::Text;
        // Decimals every value carries; -1 when each value keeps those of its text.
        int decimals = -1;
        // Blanks of the empty text value: the column's length in characters.
        std::size_t width = 0;
    };

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

    void moveTo(std::size_t recordNumber);
    const Column& column(std::size_t index) const
    {
        if (index >= columns_.size())
            throwNoField(index);
        return columns_[index];
    }
    [[noreturn]] void throwNoField(std::size_t index) const;
    static Value emptyValue(const Column& column);
    static Value convert(const Column& column, std::string_view text);

    std::string alias_;
    int connection_;
    std::vector<Column> columns_;
    std::unordered_map<std::string, std::size_t, NameHash, NameEqual> indexOfName_;
    PackedRows rows_;
    std::size_t chunkHint_ = 0; // see PackedRows::decode
    std::size_t recordNumber_ = 0;
    // The current row's fields, decoded when the cursor moves; empty views
    // and no nulls past the last row.
    std::vector<std::string_view> fields_;
    std::unique_ptr<bool[]> nulls_;
};

} // namespace kiv::sqltab
