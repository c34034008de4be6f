/*
 * Checks the value type and the column map that holds such values by name. The map tests fill a
 * map through set and read it back by position or with find; the value tests cover the reported
 * kind, the text shown and equality.
 */
#include "kivsql/value.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Joins the keys with commas in the map's own index order, so one string comparison checks both
// content and order.
std::string keysOf(const ColumnMap& map)
{
    std::string keys;
    for (std::size_t i = 0; i < map.size(); ++i)
        keys += (i ? "," : "") + map.key(i);
    return keys;
}

TEST(ColumnMap, OrdersKeysShortestFirstThenByteByByte)
{
    // Length decides first: "price" (5 bytes) precedes "location" (8), and "price" precedes
    // "stock" by bytes. The accented letter takes two bytes, so it competes with "aa" and follows
    // it, because 0xC3 compares as unsigned.
    const struct {
        std::vector<std::string> filled;
        std::string ordered;
    } cases[] = {
        {{"code", "description", "location", "stock", "price"}, "code,price,stock,location,description"},
        {{"description", "location", "stock", "price"}, "price,stock,location,description"},
        {{"price"}, "price"},
        {{"b", "B", "a", "aa", "\xC3\xA9"},
         "B,a,b,aa,\xC3\xA9"}, // capitals before small letters; bytes above 0x7F last
    };
    for (const auto& c : cases) {
        ColumnMap map;
        for (const auto& key : c.filled)
            map.set(key, Value::number(1));
        EXPECT_EQ(keysOf(map), c.ordered);
    }
}

TEST(ColumnMap, SettingAnExistingKeyReplacesItsValue)
{
    ColumnMap map;
    map.set("price", Value::number(1)).set("code", "x").set("price", "@ price * 1.10");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(keysOf(map), "code,price");
    // Stops the test on a null result, since the next line dereferences it.
    ASSERT_NE(map.find("price"), nullptr);
    EXPECT_EQ(map.find("price")->text(), "@ price * 1.10");
    EXPECT_EQ(map.find("stock"), nullptr);
}

TEST(Value, EveryKindReportsItself)
{
    ColumnMap map;
    map.set("k", Value("v"));
    // A string literal converts to bool more readily than to std::string, so the Text row also
    // guards against it becoming Logical.
    const std::pair<Value, Kind> cases[] = {
        {Value(), Kind::Absent},
        {Value("text"), Kind::Text},
        {Value(LongText{"long"}), Kind::LongText},
        {Value::number(-5), Kind::Number},
        {Value(Date{2024, 3, 5}), Kind::Date},
        {Value(DateTime{"2024-03-05 10:20:30"}), Kind::DateTime},
        {Value(false), Kind::Logical},
        {Value(List{{Value("a"), Value::number(1)}}), Kind::List},
        {Value(map), Kind::Map},
    };
    for (const auto& [value, kind] : cases)
        EXPECT_EQ(value.kind(), kind);
}

TEST(Value, TextOrEmptyShowsOnlyTexts)
{
    EXPECT_EQ(Value("abc").textOrEmpty(), "abc");
    EXPECT_EQ(Value().textOrEmpty(), "");
    EXPECT_EQ(Value::number(3).textOrEmpty(), "");
    EXPECT_EQ(Value(LongText{"x"}).textOrEmpty(), "");
}

TEST(Value, EqualityComparesKindAndContent)
{
    // Trailing zeros do not count: 1.5 equals 1.50.
    EXPECT_EQ(Value(*Decimal::parse("1.5")), Value(*Decimal::parse("1.50")));
    EXPECT_NE(Value("1"), Value::number(1));
    EXPECT_NE(Value("x"), Value(LongText{"x"}));
    EXPECT_EQ(Value(Date{}), Value(Date{0, 0, 0}));
    EXPECT_TRUE(Date{}.isEmpty());
    EXPECT_FALSE((Date{2024, 1, 1}.isEmpty()));
}

} // namespace
} // namespace kiv
