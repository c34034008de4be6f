#pragma once

// A work area: the rows of a query held in memory under an alias, with a
// row cursor. SQL::Select opens one; SQL::Area gives it to the caller.

#include "kivsql/export.h"
#include "kivsql/value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv {

// A result held in memory with a row cursor. Fields are found by column name
// (case ignored). Past the last row (at once when there is none) eof() is true
// and fields give the empty value of their column's type.
class KIVSQL_EXPORT WorkArea {
public:
    virtual ~WorkArea() = default;
    virtual const std::string& alias() const = 0;
    virtual int connection() const = 0;

    virtual std::size_t rowCount() const = 0;
    virtual std::size_t recordNumber() const = 0; // 1-based; rowCount()+1 past the end
    virtual bool eof() const = 0;
    // Both stop at row 1 and at the position past the last row.
    virtual void skip(long rows = 1) = 0;
    virtual void goTo(std::size_t recordNumber) = 0;

    virtual std::size_t columnCount() const = 0;
    virtual const std::string& columnName(std::size_t index) const = 0;
    // Index of the first column of that name, case ignored; -1 when none.
    virtual int columnIndex(std::string_view name) const = 0;
    // The kind of value the column's fields give: Text, LongText, Number,
    // Date or DateTime. An unknown index is an error (std::out_of_range).
    virtual Kind columnKind(std::size_t index) const = 0;
    // The decimals of every number of the column (0 for integer columns,
    // the declared scale for DECIMAL), or -1 when each number keeps those of
    // its text (FLOAT and DOUBLE without a declared scale) or the column
    // holds no numbers.
    virtual int columnDecimals(std::size_t index) const = 0;

    // The field of the current row as a value of its column's kind; SQL NULL
    // gives the absent value. An unknown name or index is an error
    // (std::out_of_range); so is a number too large for Decimal, such as a
    // DOUBLE of 1e300 (std::range_error).
    virtual Value field(std::string_view name) const = 0;
    virtual Value field(std::size_t index) const = 0;

    // The raw text the server sent for the field, with no conversion; empty
    // past the end. isNull tells SQL NULL apart from "" (false past the end).
    virtual std::string_view fieldText(std::size_t index) const = 0;
    virtual bool isNull(std::size_t index) const = 0;
};

} // namespace kiv
