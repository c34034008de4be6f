#include "sqlclass/statement.h"

#include "core/date_text.h"
#include "core/text.h"

#include <algorithm>

namespace kiv::statement {

namespace {

// Length of the UTF-8 sequence that starts with `lead`; a stray byte counts
// as a character of its own, so that no text is ever cut inside a sequence
// it really contains.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

std::size_t firstCharacterLength(std::string_view text)
{
    if (text.empty())
        return 0;
    return std::min(sequenceLength(static_cast<unsigned char>(text.front())), text.size());
}

std::string doubled(std::string_view text, char c)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        out.push_back(ch);
        if (ch == c)
            out.push_back(c);
    }
    return out;
}

WrittenValue writtenText(std::string_view raw, std::string_view marker, Backslashes backslashes)
{
    std::string text = trimmed(raw);
    WrittenValue written;
    if (markerMatches(text, marker)) {
        // The rest is a raw expression; it is not trimmed again, so
        // "@ price * 1.10" keeps its blank after the equals sign.
        text.erase(0, firstCharacterLength(text));
        written.quoted = false;
    }
    written.text = escapedText(text, '\'', backslashes);
    return written;
}

struct Writer {
    std::string_view marker;
    Backslashes backslashes;

    std::optional<WrittenValue> operator()(const std::string& text) const
    {
        return writtenText(text, marker, backslashes);
    }
    std::optional<WrittenValue> operator()(const Decimal& number) const { return WrittenValue{number.toText(), false}; }
    std::optional<WrittenValue> operator()(const Date& date) const { return WrittenValue{isoDate(date), true}; }
    std::optional<WrittenValue> operator()(bool logical) const { return WrittenValue{logical ? "1" : "0", false}; }

    // Kinds that have no written form.
    std::optional<WrittenValue> operator()(const Absent&) const { return std::nullopt; }
    std::optional<WrittenValue> operator()(const LongText&) const { return std::nullopt; }
    std::optional<WrittenValue> operator()(const DateTime&) const { return std::nullopt; }
    std::optional<WrittenValue> operator()(const List&) const { return std::nullopt; }
    std::optional<WrittenValue> operator()(const ColumnMap&) const { return std::nullopt; }
};

} // namespace

bool markerMatches(std::string_view text, std::string_view marker)
{
    return text.substr(0, firstCharacterLength(text)).starts_with(marker);
}

std::string escapedText(std::string_view text, char quote, Backslashes backslashes)
{
    std::string out = doubled(text, quote);
    return backslashes == Backslashes::Escape ? doubled(out, '\\') : out;
}

std::optional<WrittenValue> writtenForm(const Value& value, std::string_view noQuoteMarker, Backslashes backslashes)
{
    return std::visit(Writer{noQuoteMarker, backslashes}, value.variant());
}

std::string assignmentPiece(std::string_view column, const WrittenValue& value)
{
    std::string piece(column);
    piece += " = ";
    if (value.quoted) {
        piece += '\'';
        piece += value.text;
        piece += "',";
    } else {
        piece += value.text;
        piece += " ,";
    }
    return piece;
}

std::string insertHead(std::string_view table)
{
    std::string head = "INSERT INTO ";
    head += table;
    head += " SET ";
    return head;
}

std::string updateHead(std::string_view table)
{
    std::string head = "UPDATE ";
    head += table;
    head += " SET ";
    return head;
}

std::string deleteStatement(std::string_view table, std::string_view where)
{
    std::string statement = "DELETE FROM ";
    statement += table;
    statement += " WHERE ";
    statement += where;
    return statement;
}

void finishStatement(std::string& buffer, std::string_view where)
{
    if (buffer.ends_with(','))
        buffer.pop_back();
    // Appended right after the last piece: it ends in a closing quote or in
    // a blank, and the server separates the keyword from either.
    if (!isBlank(where)) {
        buffer += "WHERE ";
        buffer += where;
    }
}

} // namespace kiv::statement
