/*
 * Turns the fields of a work area into the texts of the stock grid, and the grid's selected row
 * back into a key for updates. ListCells looks its columns up once, then current() rewrites five
 * views for the row the area stands on. The code text shown in column 1 is the only link back to
 * the table: selectedItem() reads it from the grid, and updateItem() puts it through
 * rowCondition() to address the row. The remaining functions size the dialogs' entries and propose
 * the next code.
 */
#include "stock_grid.h"
#include "scoped_sql.h"

#include "core/text.h"
#include "guikit/gui_kit.h"
#include "sqltab/sqltab.h"

#include <algorithm>
#include <cstdio>

namespace kiv::app::stock {

namespace {

std::string dateText(const Date& date)
{
    if (date.isEmpty())
        return {};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

// Rounds first, so a carry is counted: 999.60 becomes 1000 and gives 4. Only digits count, so a
// minus sign adds nothing.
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
    std::string filled = code.number().zeroFilled(4);
    // An asterisk means that the number did not fit in four places: 8 gives 0008, while 12345
    // falls back to its own digits.
    if (filled.find('*') != std::string::npos)
        return code.number().toText();
    return filled;
}

std::string cellText(const Value& value)
{
    switch (value.kind()) {
    case Kind::Text: return trimmed(value.text());
    case Kind::LongText: return trimmed(value.longText().text);
    case Kind::Number: return trimmed(value.number().toText());
    case Kind::Date: return dateText(value.date());
    case Kind::DateTime: return trimmed(value.dateTime().text);
    case Kind::Logical: return value.logical() ? "T" : "F";
    case Kind::List:
    case Kind::Map:
    case Kind::Absent: return {};
    }
    return {};
}

// Keeps a reference to the area, which must therefore outlive this object.
ListCells::ListCells(const sqltab::WorkArea& area) : area_(area)
{
    // Must follow the order of the Column enum: current() treats the first entry as the code.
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

const std::array<std::string_view, 5>& ListCells::current()
{
    // Each source has its own spare text, so writing one cell leaves the views of the others
    // intact.
    for (std::size_t i = 0; i < sources_.size(); ++i)
        cells_[i] = cell(sources_[i], i == 0);
    return cells_;
}

std::string_view ListCells::cell(Source& source, bool isCode)
{
    if (source.index < 0)
        return {};
    const auto index = static_cast<std::size_t>(source.index);
    const std::string_view text = area_.fieldText(index);
    switch (source.kind) {
    case Kind::Text:
    case Kind::LongText:
        // NULL and past the end give "" either way, as the Value would.
        return trimmedView(text);
    case Kind::Number:
        // Text that is not plain digits with the column's decimals, such as an exponent form,
        // leaves the switch and goes through a Value.
        if (!Decimal::isPlainText(text, source.decimals))
            break;
        if (!isCode)
            return text;
        // Pads without building a Value: "8" becomes "0008" and "12345" passes unchanged. A minus
        // sign is kept out because the zeros would land before it, as in "00-5".
        if (source.decimals == 0 && !text.starts_with('-')) {
            if (text.size() >= 4)
                return text;
            source.spare.assign(4 - text.size(), '0');
            source.spare += text;
            return source.spare;
        }
        break;
    default: break;
    }
    // Zero-filled, negative or floating numbers, dates and NULL numbers take
    // the Value's way.
    const Value value = area_.field(index);
    // The text is stored in the source because the returned view would dangle on a local string.
    source.spare = isCode ? codeText(value) : cellText(value);
    return source.spare;
}

std::string rowCondition(std::string_view codeText)
{
    std::string condition = "code = \"";
    condition += codeText;
    condition += '"';
    return condition;
}

bool isAddressable(std::string_view codeText)
{
    if (!isBlank(codeText))
        return true;
    gui::showInfo(Value("This item has no code and cannot be changed here."), Value(std::string()));
    return false;
}

Decimal proposedCode(const sqltab::WorkArea* area)
{
    const Decimal one = Decimal::fromInteger(1);
    if (!area || area->eof())
        return one;
    const int index = area->columnIndex("code");
    if (index < 0)
        return one;
    // ORDER BY code DESC sorts NULL codes last, so a NULL here means that no
    // row has a code at all.
    const Value code = area->field(static_cast<std::size_t>(index));
    if (!code.isNumber())
        return one;
    // An addition that overflows yields no value, and 1 is proposed instead.
    return code.number().withDecimals(0).plus(one).value_or(one);
}

std::string wholePicture(const Decimal& value, int minimum)
{
    // With a minimum of 4, the value 8 gives "9999" and 12345 gives "99999".
    return std::string(static_cast<std::size_t>(std::max(minimum, wholeDigits(value))), '9');
}

// The whole part is counted after rounding, so 999999.99 counts as 1000000 and gets seven 9s, one
// more than it needs.
std::string pricePicture(const Decimal& value) { return wholePicture(value, 6) + ".99"; }

int textLimit(std::string_view text, int minimum)
{
    // The entry counts characters as UTF-16 units: one per UTF-8 lead byte,
    // two for a character outside the basic plane (four-byte sequence).
    int units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) are skipped. A letter, a euro sign and an emoji take 1 + 3
        // + 4 bytes and count 1 + 1 + 2 = 4.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return std::max(minimum, units);
}

std::optional<SelectedItem> selectedItem()
{
    const int row = selectedRow();
    if (row == 0)
        return std::nullopt;
    std::string code = trimmed(cell(row, kCode));
    if (!isAddressable(code))
        return std::nullopt;
    return SelectedItem{row, std::move(code)};
}

int selectedRow() { return gui::gridValue(kWindow, kGrid); }

int rowCount() { return gui::gridItemCount(kWindow, kGrid); }

std::string cell(int row, Column column) { return gui::gridCell(kWindow, kGrid, row, column); }

void selectRow(int row)
{
    gui::setGridValue(kWindow, kGrid, row);
    gui::setFocus(kWindow, kGrid);
}

void showDone() { gui::showInfo(Value("Done!"), Value(std::string())); }

bool updateItem(std::string_view codeText, ColumnMap columns, Texts texts)
{
    ScopedSql sql;
    if (texts == Texts::Expressions)
        sql.sendExpressions();
    // The && stops at a failed connection, so no UPDATE is sent and the columns are not moved
    // from.
    return sql.connect()
           && sql->Update(Value(std::string(kTable)), Value(rowCondition(codeText)), Value(std::move(columns)));
}

} // namespace kiv::app::stock
