/*
 * Gives values their kind and equality, and keeps a map sorted by key. ColumnMap holds keys_ and
 * values_ side by side, the value at an index belonging to the key at that index. set() and find()
 * both search by keyLess(), so a change to that order affects both.
 */
#include "kivsql/value.h"

#include <algorithm>

namespace kiv {

bool operator==(const List& a, const List& b) { return a.items == b.items; }

// Shorter keys come first whatever their letters: "b" before "aa".
bool ColumnMap::keyLess(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    // Byte by byte, as unsigned bytes: std::string_view compares through
    // char_traits<char>, which orders bytes as unsigned char.
    return a < b;
}

ColumnMap& ColumnMap::set(std::string key, Value value)
{
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key,
                               [](const std::string& a, const std::string& b) { return keyLess(a, b); });
    // Taken before the insertion, which can invalidate `at`; values_ needs the same place.
    const auto index = static_cast<std::size_t>(at - keys_.begin());
    if (at != keys_.end() && *at == key) {
        values_[index] = std::move(value);
    } else {
        keys_.insert(at, std::move(key));
        values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(index), std::move(value));
    }
    return *this;
}

const Value* ColumnMap::find(std::string_view key) const
{
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key,
                               [](const std::string& a, std::string_view b) { return keyLess(a, b); });
    if (at == keys_.end() || *at != key)
        return nullptr;
    return &values_[static_cast<std::size_t>(at - keys_.begin())];
}

const Value& ColumnMap::value(std::size_t i) const { return values_[i]; }

bool operator==(const ColumnMap& a, const ColumnMap& b) { return a.keys_ == b.keys_ && a.values_ == b.values_; }

// The visitor has no catch-all overload, so give a new alternative of v_ its own line: an int, for
// one, would otherwise convert to bool and count as Logical.
Kind Value::kind() const
{
    struct KindOf {
        Kind operator()(const Absent&) const { return Kind::Absent; }
        Kind operator()(const std::string&) const { return Kind::Text; }
        Kind operator()(const LongText&) const { return Kind::LongText; }
        Kind operator()(const Decimal&) const { return Kind::Number; }
        Kind operator()(const Date&) const { return Kind::Date; }
        Kind operator()(const DateTime&) const { return Kind::DateTime; }
        Kind operator()(bool) const { return Kind::Logical; }
        Kind operator()(const List&) const { return Kind::List; }
        Kind operator()(const ColumnMap&) const { return Kind::Map; }
    };
    return std::visit(KindOf{}, v_);
}

std::string_view Value::textOrEmpty() const
{
    if (const auto* text = std::get_if<std::string>(&v_))
        return *text;
    return {};
}

// Different alternatives are never equal: a text and a long text of the same characters differ.
bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

} // namespace kiv
