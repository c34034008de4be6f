#pragma once

#include "kivsql/decimal.h"
#include "kivsql/export.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kiv {

enum class Kind { Text, LongText, Number, Date, DateTime, Logical, List, Map, Absent };

// The value of SQL NULL, of a cancelled dialog field, of a destroyed member.
struct KIVSQL_EXPORT Absent {
    friend bool operator==(Absent, Absent) = default;
};

// TEXT and BLOB columns: a kind of its own, distinct from text.
struct KIVSQL_EXPORT LongText {
    std::string text;
    friend bool operator==(const LongText&, const LongText&) = default;
};

// A calendar date; year, month and day all 0 is the empty date.
struct KIVSQL_EXPORT Date {
    int year = 0;
    int month = 0;
    int day = 0;
    bool isEmpty() const { return year == 0 && month == 0 && day == 0; }
    friend bool operator==(const Date&, const Date&) = default;
};

// DATETIME, TIMESTAMP and TIME columns, held as the server's text
// ("2024-03-05 10:20:30", "-838:59:59"); "" is the empty value.
struct KIVSQL_EXPORT DateTime {
    std::string text;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Value;

struct KIVSQL_EXPORT List {
    std::vector<Value> items;
    friend KIVSQL_EXPORT bool operator==(const List&, const List&);
};

// A map from column name to value. Entries are ordered by key: shorter keys
// first, keys of equal length byte by byte. This order, not the order of
// filling, is the order of the columns in a built statement.
class KIVSQL_EXPORT ColumnMap {
public:
    // Adds the entry, or replaces the value of an existing key.
    ColumnMap& set(std::string key, Value value);
    const Value* find(std::string_view key) const;
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    const std::string& key(std::size_t i) const { return keys_[i]; }
    const Value& value(std::size_t i) const;

    // True when a comes before b in the map's key order.
    static bool keyLess(std::string_view a, std::string_view b);

    friend KIVSQL_EXPORT bool operator==(const ColumnMap&, const ColumnMap&);

private:
    std::vector<std::string> keys_;
    std::vector<Value> values_;
};

// A tagged value of one of the kinds text, long text, number, date,
// date-time, logical, list, map, or absent.
class KIVSQL_EXPORT Value {
public:
    Value() = default; // absent
    Value(Absent) {}
    Value(std::string text) : v_(std::move(text)) {}
    Value(std::string_view text) : v_(std::string(text)) {}
    Value(const char* text) : v_(std::string(text)) {}
    Value(LongText text) : v_(std::move(text)) {}
    Value(Decimal number) : v_(number) {}
    Value(Date date) : v_(date) {}
    Value(DateTime dateTime) : v_(std::move(dateTime)) {}
    Value(bool logical) : v_(logical) {}
    Value(List list) : v_(std::move(list)) {}
    Value(ColumnMap map) : v_(std::move(map)) {}

    // Whole numbers; a number typed into a two-decimal entry uses Decimal.
    static Value number(std::int64_t n) { return Value(Decimal::fromInteger(n)); }

    Kind kind() const;
    bool isText() const { return std::holds_alternative<std::string>(v_); }
    bool isNumber() const { return std::holds_alternative<Decimal>(v_); }
    bool isAbsent() const { return std::holds_alternative<Absent>(v_); }
    bool isMap() const { return std::holds_alternative<ColumnMap>(v_); }

    // Accessors of one kind; calling one on a value of another kind throws
    // std::bad_variant_access.
    const std::string& text() const { return std::get<std::string>(v_); }
    const LongText& longText() const { return std::get<LongText>(v_); }
    const Decimal& number() const { return std::get<Decimal>(v_); }
    const Date& date() const { return std::get<Date>(v_); }
    const DateTime& dateTime() const { return std::get<DateTime>(v_); }
    bool logical() const { return std::get<bool>(v_); }
    const List& list() const { return std::get<List>(v_); }
    const ColumnMap& map() const { return std::get<ColumnMap>(v_); }

    // The text when this is a text, else "" (message boxes show an absent or
    // non-text value as empty).
    std::string_view textOrEmpty() const;

    using Variant = std::variant<Absent, std::string, LongText, Decimal, Date, DateTime, bool, List, ColumnMap>;
    const Variant& variant() const { return v_; }

    friend KIVSQL_EXPORT bool operator==(const Value&, const Value&);

private:
    Variant v_;
};

} // namespace kiv
