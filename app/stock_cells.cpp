#include "stock_cells.h"

#include <algorithm>
#include <optional>

namespace kiv::app::stock {

namespace {

int wholeDigits(const Decimal& value)
{
    const std::string text = value.withDecimals(0).toText();
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

} // namespace

std::string codeText(const Value& code)
{
    if (!code.isNumber())
        return valueText(code);
    const Decimal& number = code.number();
    // Rounded, 0.60 and 1.40 would both show as 0001, and the condition built
    // from that cell would address the item 1 instead of the row shown.
    if (number.withDecimals(0) != number)
        return number.toText();
    std::string filled = number.zeroFilled(4);
    if (filled.find('*') != std::string::npos)
        return number.toText();
    return filled;
}

ListCells::ListCells(const WorkArea& area)
{
    for (std::size_t i = 0; i < kStockColumns.size(); ++i) {
        Source& source = sources_[i];
        source.index = area.columnIndex(kStockColumns[i].field);
        if (source.index < 0)
            continue;
        const auto index = static_cast<std::size_t>(source.index);
        source.shape = FieldShape{area.columnKind(index), area.columnDecimals(index)};
    }
}

std::string_view ListCells::operator()(const StoredRow& row, unsigned column, std::string& spare) const
{
    if (column >= sources_.size())
        return {};
    const Source& source = sources_[column];
    if (source.index < 0 || static_cast<unsigned>(source.index) >= row.count)
        return {};
    const auto index = static_cast<std::size_t>(source.index);
    const std::string_view bytes = row.fields[index];
    const bool isNull = row.nulls[index];
    // A code that shows as a number shows as codeText() writes that number;
    // one beyond a Value shows as the server wrote it, as every cell does.
    if (column == kCode - 1 && source.shape.kind == Kind::Number && !isNull) {
        // The common code, a whole number as the server writes it, is
        // zero-filled as it is: a grid sorting a million codes reads each.
        if (source.shape.decimals == 0 && Decimal::isPlainText(bytes, 0) && bytes.front() != '-') {
            if (bytes.size() >= 4)
                return bytes;
            spare.assign(4 - bytes.size(), '0');
            spare += bytes;
            return spare;
        }
        if (const std::optional<Decimal> number = shownNumber(source.shape, bytes)) {
            spare = codeText(Value(*number));
            return spare;
        }
    }
    return shownFieldText(source.shape, bytes, isNull, spare);
}

Decimal proposedCode(const WorkArea* area)
{
    const Decimal one = Decimal::fromInteger(1);
    if (!area || area->eof())
        return one;
    const int index = area->columnIndex("code");
    if (index < 0)
        return one;
    // ORDER BY code DESC sorts NULL codes last, so a NULL here means that no
    // row has a code at all. The code is read from the field's text, as the
    // area raises for one beyond the Value's digits (a DOUBLE of 1e300); such
    // a code has no next one to propose, as when the addition overflows.
    const auto column = static_cast<std::size_t>(index);
    if (area->columnKind(column) != Kind::Number || area->isNull(column))
        return one;
    const std::optional<Decimal> code = Decimal::parse(area->fieldText(column));
    if (!code)
        return one;
    return code->withDecimals(0).plus(one).value_or(one);
}

std::string widenedPicture(std::string_view picture, const Decimal& value)
{
    const std::size_t point = std::min(picture.find('.'), picture.size());
    const int digits = std::max(static_cast<int>(point), wholeDigits(value));
    return std::string(static_cast<std::size_t>(digits), '9') + std::string(picture.substr(point));
}

int textLimit(std::string_view text, int minimum)
{
    // The entry counts characters as the table's CHAR(n) does, one per code
    // point whatever its width: one per UTF-8 lead byte.
    const auto characters =
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return std::max(minimum, static_cast<int>(characters));
}

} // namespace kiv::app::stock
