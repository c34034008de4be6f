#include "sqltab/mysql_work_area.h"

#include "core/text.h"
#include "core/text_table.h"

#include <mysql.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kiv::sqltab {

namespace {

// The server marks a FLOAT or DOUBLE whose decimals were not declared with
// this count; it then sends the shortest text that reads back as the value.
constexpr unsigned kNotFixedDecimals = 31;

// The character set number of binary strings: one byte per character.
constexpr unsigned kBinaryCharset = 63;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

unsigned bytesPerCharacter(unsigned charsetNumber)
{
    if (charsetNumber == kBinaryCharset)
        return 1;
    const MARIADB_CHARSET_INFO* charset = mariadb_get_charset_by_nr(charsetNumber);
    return charset && charset->char_maxlen > 0 ? charset->char_maxlen : 1;
}

} // namespace

std::size_t MysqlWorkArea::NameHash::operator()(std::string_view name) const noexcept
{
    // FNV-1a over the lower-cased bytes, so that names differing in case meet.
    std::size_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(lower(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool MysqlWorkArea::NameEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    return sameName(a, b);
}

MysqlWorkArea::MysqlWorkArea(std::string alias, int connection, MYSQL_RES* result)
    : alias_(std::move(alias)), connection_(connection)
{
    const unsigned fieldCount = mysql_num_fields(result);
    columns_.reserve(fieldCount);
    for (unsigned i = 0; i < fieldCount; ++i) {
        const MYSQL_FIELD* field = mysql_fetch_field_direct(result, i);
        Column column;
        column.name.assign(field->name, field->name_length);
        switch (field->type) {
        case MYSQL_TYPE_STRING: // also ENUM and SET columns, told apart only by their flags
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_ENUM:
        case MYSQL_TYPE_SET:
            column.shape.kind = Kind::Text;
            column.width = field->length / bytesPerCharacter(field->charsetnr);
            break;
        case MYSQL_TYPE_TINY_BLOB: // TEXT columns too: a BLOB type with a text character set
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_JSON: column.shape.kind = Kind::LongText; break;
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR: column.shape = {Kind::Number, 0}; break;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL: column.shape = {Kind::Number, static_cast<int>(field->decimals)}; break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            column.shape = {Kind::Number, field->decimals < kNotFixedDecimals ? static_cast<int>(field->decimals) : -1};
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE: column.shape.kind = Kind::Date; break;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2:
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2: column.shape.kind = Kind::DateTime; break;
        default:
            // BIT (bytes, not digits), GEOMETRY (binary shapes), the untyped
            // column of a bare NULL and any type added later: no kind of value
            // holds them faithfully, and none has an empty value to give.
            throw OpenError(text(TextId::InvalidFieldType));
        }
        indexOfName_.try_emplace(column.name, columns_.size());
        columns_.push_back(std::move(column));
    }
    fields_.resize(fieldCount);
    nulls_ = std::make_unique<bool[]>(fieldCount);
    moveTo(1);
}

void MysqlWorkArea::holdRows(PackedRows rows)
{
    rows_ = std::move(rows);
    chunkHint_ = 0;
    moveTo(1);
}

void MysqlWorkArea::moveTo(std::size_t recordNumber)
{
    if (recordNumber > rows_.size()) {
        recordNumber_ = rows_.size() + 1;
        std::fill(fields_.begin(), fields_.end(), std::string_view());
        std::fill_n(nulls_.get(), fields_.size(), false);
        return;
    }
    rows_.decode(recordNumber - 1, chunkHint_, fields_.data(), nulls_.get(), static_cast<unsigned>(fields_.size()));
    recordNumber_ = recordNumber;
}

void MysqlWorkArea::skip(long rows)
{
    // The common step: a walk through all rows, one at a time.
    if (rows == 1 && recordNumber_ < rows_.size()) {
        rows_.decode(recordNumber_, chunkHint_, fields_.data(), nulls_.get(), static_cast<unsigned>(fields_.size()));
        ++recordNumber_;
        return;
    }
    const std::size_t end = rows_.size() + 1;
    std::size_t target;
    if (rows < 0) {
        // -(rows + 1) + 1 avoids negating the most negative long.
        const std::size_t back = static_cast<std::size_t>(-(rows + 1)) + 1;
        target = back >= recordNumber_ ? 1 : recordNumber_ - back;
    } else {
        const std::size_t ahead = static_cast<std::size_t>(rows);
        target = ahead >= end - recordNumber_ ? end : recordNumber_ + ahead;
    }
    moveTo(target);
}

void MysqlWorkArea::goTo(std::size_t recordNumber)
{
    moveTo(std::clamp<std::size_t>(recordNumber, 1, rows_.size() + 1));
}

PackedRows MysqlWorkArea::takeRows()
{
    PackedRows rows = std::exchange(rows_, PackedRows());
    chunkHint_ = 0;
    // The current row's views point into the rows given away.
    moveTo(1);
    return rows;
}

void MysqlWorkArea::throwNoField(std::size_t index) const
{
    throw std::out_of_range(text(TextId::NoFieldNumber, std::to_string(index), alias_));
}

const std::string& MysqlWorkArea::columnName(std::size_t index) const { return column(index).name; }

int MysqlWorkArea::columnIndex(std::string_view name) const
{
    const auto found = indexOfName_.find(name);
    return found == indexOfName_.end() ? -1 : static_cast<int>(found->second);
}

Kind MysqlWorkArea::columnKind(std::size_t index) const { return column(index).shape.kind; }

int MysqlWorkArea::columnDecimals(std::size_t index) const { return column(index).shape.decimals; }

Value MysqlWorkArea::field(std::string_view name) const
{
    const auto found = indexOfName_.find(name);
    if (found == indexOfName_.end())
        throw std::out_of_range(text(TextId::NoFieldNamed, name, alias_));
    return field(found->second);
}

Value MysqlWorkArea::field(std::size_t index) const
{
    const Column& col = column(index);
    if (eof())
        return emptyValue(col);
    if (nulls_[index])
        return Value();
    std::optional<Value> value = fieldValue(col.shape, fields_[index]);
    // Only a DOUBLE far beyond any price or count (1e300), or a DECIMAL of
    // more than 38 digits, has none; giving 0 or NULL instead would be a
    // wrong value that looks right.
    if (!value)
        throw std::range_error(text(TextId::NumberOutOfRange, fields_[index], col.name));
    return std::move(*value);
}

Value MysqlWorkArea::emptyValue(const Column& column)
{
    switch (column.shape.kind) {
    case Kind::Text: return Value(std::string(column.width, ' '));
    case Kind::LongText: return Value(LongText{});
    case Kind::Number: return Value(Decimal().withDecimals(std::max(column.shape.decimals, 0)));
    case Kind::Date: return Value(Date{});
    case Kind::DateTime: return Value(DateTime{});
    case Kind::Logical:
    case Kind::List:
    case Kind::Map:
    case Kind::Absent: break; // no column of the driver's holds these
    }
    return Value();
}

} // namespace kiv::sqltab
