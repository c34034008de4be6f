#pragma once

#include "core/field_text.h"
#include "core/packed_rows.h"
#include "sqltab/sqltab.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct st_mysql_res;

namespace kiv::sqltab {

// A work area that holds all rows of a result in a compact copy of its own
// (PackedRows), which the driver receives from the server row by row as they
// arrive: about half the memory of the client library's stored result, no
// allocation per row or field, and the connection is free again once the
// area is open. Fields are converted to values only when they are read, by
// core's one rule (core/field_text.h). The copy can be given away whole
// (takeRows), as the program's list takes it over (core/row_handover.h).
class MysqlWorkArea final : public WorkArea {
public:
    // An area with the columns of `result`, a result being received
    // (mysql_use_result), and no rows yet (at eof). Raises OpenError "Invalid
    // field type", before any row is read, when a column has a type the
    // driver cannot hold.
    MysqlWorkArea(std::string alias, int connection, st_mysql_res* result);

    // Holds `rows`, each of columnCount() fields in the order of the
    // columns, in place of any it held, and positions on row 1.
    void holdRows(PackedRows rows);
    // Gives the rows away as they are stored, without copying them, and
    // leaves the area with none (rowCount() 0, at eof()); its columns stay.
    PackedRows takeRows();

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

private:
    struct Column {
        std::string name;
        FieldShape shape;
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
