#pragma once

#include "sqltab/mysql_handles.h"
#include "sqltab/sqltab.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct st_mysql_rows;

namespace kiv::sqltab {

// A work area over a stored result, read in place: the rows stay in the
// client library's memory and the area keeps one row offset per row, so that
// opening a large result costs no allocation per field. Fields are converted
// to values only when they are read.
class MysqlWorkArea final : public WorkArea {
public:
    // Takes over a stored result and positions on row 1. Raises OpenError
    // "Invalid field type" when a column has a type the driver cannot hold;
    // the result is freed then.
    MysqlWorkArea(std::string alias, int connection, ResultHandle result);

    const std::string& alias() const override { return alias_; }
    int connection() const override { return connection_; }

    std::size_t rowCount() const override { return rows_.size(); }
    std::size_t recordNumber() const override { return recordNumber_; }
    bool eof() const override { return row_ == nullptr; }
    // Clamps to row 1 and to the position past the last row.
    void skip(long rows = 1) override;
    void goTo(std::size_t recordNumber) override;

    std::size_t columnCount() const override { return columns_.size(); }
    const std::string& columnName(std::size_t index) const override;
    int columnIndex(std::string_view name) const override;

    Value field(std::string_view name) const override;
    Value field(std::size_t index) const override;
    std::string_view fieldText(std::size_t index) const override;
    bool isNull(std::size_t index) const override;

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
    const Column& column(std::size_t index) const;
    static Value emptyValue(const Column& column);
    static Value convert(const Column& column, std::string_view text);

    std::string alias_;
    int connection_;
    ResultHandle result_;
    std::vector<Column> columns_;
    std::unordered_map<std::string, std::size_t, NameHash, NameEqual> indexOfName_;
    std::vector<st_mysql_rows*> rows_;  // offset of row n at n-1
    std::size_t recordNumber_ = 0;
    char** row_ = nullptr;              // the current row; nullptr past the last one
    unsigned long* lengths_ = nullptr;  // byte lengths of the current row's fields
};

} // namespace kiv::sqltab
