/*
 * Pins down byte by byte what the text helpers do: which characters trimming and the blank test
 * count as white space, how descend transforms bytes, and when two names are equal. Each test
 * calls the helpers directly and shares no state with the others.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(Text, TrimmingRemovesLeadingWhitespaceAndTrailingBlanksOnly)
{
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  host  ", "host"},
        {"\t\r\n host", "host"},
        {"host\r\n", "host\r\n"}, // trailing CR LF stay
        {"host \t ", "host \t"},  // only the blanks after the tab go
        {"a b", "a b"},
        {std::string("\0x ", 3), std::string("\0x", 2)}, // a NUL byte is not whitespace
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(trimmed(c.input), c.expected);
    }
}

TEST(Text, BlankMeansBlanksTabsCarriageReturnsAndLineFeedsOnly)
{
    for (const char* blank : {"", " ", "\t\r\n ", "\n"})
        EXPECT_TRUE(isBlank(blank)) << blank;
    for (const char* notBlank : {"x", " \v", "\f", " a "})
        EXPECT_FALSE(isBlank(notBlank)) << notBlank;
}

TEST(Text, DescendMapsEveryByteToItsComplementAndBack)
{
    EXPECT_EQ(descend("abc"), "\x9F\x9E\x9D");
    EXPECT_EQ(descend(std::string("\0", 1)), std::string("\0", 1));
    EXPECT_EQ(descend(" "), "\xE0");
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // Each byte b becomes (256 - b) % 256, so 'a' (97) gives 159, or 0x9F. The modulo keeps 0 at
    // 0, and 128 also maps to itself. Applying the mapping twice therefore restores the input.
    const std::string once = descend(all);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned char>(once[static_cast<std::size_t>(b)]), (256 - b) % 256);
    EXPECT_EQ(descend(once), all);
}

TEST(Text, NamesCompareWithoutCase)
{
    EXPECT_TRUE(sameName("Test", "test"));
    EXPECT_TRUE(sameName("GRID_1", "Grid_1"));
    EXPECT_FALSE(sameName("Grid_1", "Grid_2"));
    EXPECT_FALSE(sameName("Grid", "Grid_1"));
}

} // namespace
} // namespace kiv
