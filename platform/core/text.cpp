/*
 * Trims, compares and inverts texts byte by byte, by fixed ASCII rules without a locale. The view
 * functions return a part of the caller's text, which must outlive the result; trimmed() and
 * descend() return copies.
 */
#include "core/text.h"

namespace kiv {

namespace {

bool isLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string_view trimmedView(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && isLeadingSpace(text[begin]))
        ++begin;
    std::size_t end = text.size();
    // Stops at the first character that is no blank: "a\t " keeps its tab, and from "a \t" nothing
    // is removed.
    while (end > begin && text[end - 1] == ' ')
        --end;
    return text.substr(begin, end - begin);
}

std::string trimmed(std::string_view text) { return std::string(trimmedView(text)); }

std::string_view strippedView(std::string_view text)
{
    while (!text.empty() && isLeadingSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isLeadingSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isBlank(std::string_view text)
{
    for (char c : text)
        if (!isLeadingSpace(c))
            return false;
    return true;
}

std::string descend(std::string_view text)
{
    std::string out(text);
    // 65 becomes 191 and 191 becomes 65; 0 gives 256, which the cast turns into 0 again.
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(256 - static_cast<unsigned char>(c)));
    return out;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

} // namespace kiv
