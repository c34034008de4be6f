#include "sql_lexer.h"

namespace kivtest {

namespace {

bool isWordByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
           || c >= 0x80;
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// What the server makes of a backslash and the byte after it. "\%" and "\_"
// keep their backslash, so that they still mean a literal % or _ in LIKE.
std::string unescaped(char c)
{
    switch (c) {
    case '0': return std::string(1, '\0');
    case 'b': return "\b";
    case 'n': return "\n";
    case 'r': return "\r";
    case 't': return "\t";
    case 'Z': return "\x1A";
    case '%': return "\\%";
    case '_': return "\\_";
    default: return std::string(1, c);
    }
}

// Reads a text quoted with `quote` from sql[pos] (the opening quote) on;
// `pos` ends after the closing quote. A doubled quote stands for one.
std::optional<std::string> quotedText(std::string_view sql, std::size_t& pos, char quote, bool escapes)
{
    std::string text;
    for (std::size_t i = pos + 1; i < sql.size(); ++i) {
        const char c = sql[i];
        if (escapes && c == '\\') {
            if (i + 1 == sql.size())
                return std::nullopt; // the backslash takes the closing quote away
            text += unescaped(sql[++i]);
        } else if (c == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                text += quote;
                ++i;
            } else {
                pos = i + 1;
                return text;
            }
        } else {
            text += c;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<SqlToken>> lexSql(std::string_view sql, bool backslashesAreLiteral)
{
    using Kind = SqlToken::Kind;
    std::vector<SqlToken> tokens;
    std::size_t pos = 0;
    while (pos < sql.size()) {
        const auto c = static_cast<unsigned char>(sql[pos]);
        if (isSpace(c)) {
            ++pos;
        } else if (c == '\'' || c == '"') {
            auto text = quotedText(sql, pos, static_cast<char>(c), !backslashesAreLiteral);
            if (!text)
                return std::nullopt;
            tokens.push_back({Kind::Text, std::move(*text)});
        } else if (c == '`') {
            auto name = quotedText(sql, pos, '`', false);
            if (!name)
                return std::nullopt;
            tokens.push_back({Kind::Name, std::move(*name)});
        } else if (c == '#'
                   || (sql.substr(pos, 2) == "--"
                       && (pos + 2 == sql.size() || isSpace(static_cast<unsigned char>(sql[pos + 2]))))) {
            // "--" starts a comment only before white space or at the end.
            const std::size_t end = sql.find('\n', pos);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            tokens.push_back({Kind::Comment, std::string(sql.substr(pos, stop - pos))});
            pos = stop;
        } else if (sql.substr(pos, 2) == "/*") {
            const std::size_t end = sql.find("*/", pos + 2);
            if (end == std::string_view::npos)
                return std::nullopt;
            tokens.push_back({Kind::Comment, std::string(sql.substr(pos, end + 2 - pos))});
            pos = end + 2;
        } else if (c == ';') {
            tokens.push_back({Kind::Semicolon, ";"});
            ++pos;
        } else if (isWordByte(c)) {
            const std::size_t start = pos;
            while (pos < sql.size() && isWordByte(static_cast<unsigned char>(sql[pos])))
                ++pos;
            tokens.push_back({Kind::Word, std::string(sql.substr(start, pos - start))});
        } else {
            tokens.push_back({Kind::Symbol, std::string(1, static_cast<char>(c))});
            ++pos;
        }
    }
    return tokens;
}

} // namespace kivtest
