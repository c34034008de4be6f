#include "stock_cells.h"

#include "core/date_text.h"
#include "core/text.h"

#include <algorithm>
#include <optional>

namespace kiv::app::stock {

namespace {

// The Value's number carries 38 digits; past that many decimals its plain
// text would show digits the coefficient no longer holds.
constexpr int kMaxShownDecimals = 38;

// The number of a field's text with the column's decimals, as the work area
// would give it, or nothing where the area would raise (a DOUBLE of 1e300, a
// DECIMAL of 60 digits) or the plain text would run to hundreds of zeros (a
// DOUBLE of 1.5e-300).
std::optional<Decimal> shownNumber(std::string_view text, int decimals)
{
    const std::optional<Decimal> number = Decimal::parse(text);
    if (!number || number->decimals() > kMaxShownDecimals)
        return std::nullopt;
    if (decimals >= 0 && number->decimals() != decimals)
        return number->withDecimals(decimals);
    return number;
}

int wholeDigits(const Decimal& value)
{
    const std::string text = value.withDecimals(0).toText();
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

} // namespace

std::string codeText(const Value& code)
{
    if (!code.isNumber())
        return cellText(code);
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

std::string cellText(const Value& value)
{
    switch (value.kind()) {
    case Kind::Text: return trimmed(value.text());
    case Kind::LongText: return trimmed(value.longText().text);
    case Kind::Number: return trimmed(value.number().toText());
    case Kind::Date: return value.date().isEmpty() ? std::string() : isoDate(value.date());
    case Kind::DateTime: return trimmed(value.dateTime().text);
    case Kind::Logical: return value.logical() ? "T" : "F";
    case Kind::List:
    case Kind::Map:
    case Kind::Absent: return {};
    }
    return {};
}

ListCells::ListCells(const WorkArea& area)
{
    static constexpr std::array<std::string_view, 5> kNames{"code", "description", "location", "stock", "price"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        Source& source = sources_[i];
        source.index = area.columnIndex(kNames[i]);
        if (source.index < 0)
            continue;
        const auto index = static_cast<std::size_t>(source.index);
        source.kind = area.columnKind(index);
        source.decimals = area.columnDecimals(index);
    }
}

std::string_view ListCells::operator()(const StoredRow& row, unsigned column, std::string& spare) const
{
    if (column >= sources_.size())
        return {};
    const Source& source = sources_[column];
    const bool isCode = column == 0;
    if (source.index < 0 || static_cast<unsigned>(source.index) >= row.count)
        return {};
    const auto index = static_cast<std::size_t>(source.index);
    // NULL gives "" in every column, as its absent Value would.
    if (row.nulls[index])
        return {};
    const std::string_view text = row.fields[index];
    Value value;
    switch (source.kind) {
    case Kind::Text:
    case Kind::LongText: return trimmedView(text);
    case Kind::Number: {
        if (Decimal::isPlainText(text, source.decimals)) {
            if (!isCode)
                return text;
            // Whole codes that are not negative are zero-filled here; every
            // other code takes the Value's way below.
            if (source.decimals == 0 && !text.starts_with('-')) {
                if (text.size() >= 4)
                    return text;
                spare.assign(4 - text.size(), '0');
                spare += text;
                return spare;
            }
        }
        // Read from the field's text rather than by the area, which raises
        // for a number beyond the Value's digits: the list must still show
        // every row.
        const std::optional<Decimal> number = shownNumber(text, source.decimals);
        if (!number)
            return trimmedView(text);
        value = Value(*number);
        break;
    }
    // Dates take the Value's way, converted from the text as the area does.
    case Kind::Date: value = Value(dateOfText(text)); break;
    case Kind::DateTime: value = Value(DateTime{std::string(text)}); break;
    case Kind::Logical:
    case Kind::List:
    case Kind::Map:
    case Kind::Absent: return {}; // no column of a work area gives these
    }
    spare = isCode ? codeText(value) : cellText(value);
    return spare;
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

std::string wholePicture(const Decimal& value, int minimum)
{
    return std::string(static_cast<std::size_t>(std::max(minimum, wholeDigits(value))), '9');
}

std::string pricePicture(const Decimal& value) { return wholePicture(value, 6) + ".99"; }

int textLimit(std::string_view text, int minimum)
{
    // The entry counts characters as the table's CHAR(n) does, one per code
    // point whatever its width: one per UTF-8 lead byte.
    const auto characters =
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return std::max(minimum, static_cast<int>(characters));
}

} // namespace kiv::app::stock
