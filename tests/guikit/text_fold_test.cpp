// Folded texts, as a grid sorts and matches them: case and accents gone,
// everything else kept, and the folded text cut anywhere.

#include "guikit/text_fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kiv::gui::folded;
using kiv::gui::foldedBytes;

TEST(TextFoldTest, CaseAndAccentsGoTheRestStays)
{
    struct Case {
        std::string_view text;
        std::string_view fold;
    };
    const Case cases[] = {
        {"", ""},
        {"Tornillo M4x20", "tornillo m4x20"},
        {"ÉCROU", "ecrou"},
        {"écrou", "ecrou"},
        {"Tornillo Ñandú", "tornillo nandu"},
        {"Ångström Ça Œuvre", "angstrom ca oeuvre"},
        {"Straße STRASSE", "strasse strasse"},
        {"Ærø Łódź Đurđevac", "aero lodz durdevac"},
        {"Ĳ", "ĳ"}, // a ligature with a compatibility form only: its case goes, nothing else
        // Decomposed accents (NFD) vanish as precomposed ones do.
        {"Cafe\xCC\x81 n\xCC\x83", "cafe n"},
        {"ΆΛΦΑ Ωμέγα", "αλφα ωμεγα"},
        {"ЁЛКА", "елка"},
        {"한국", "한국"}, // syllables decompose into letters, not into a letter and marks
        {"1/2 - 3,5 mm [A_2]", "1/2 - 3,5 mm [a_2]"},
        {"😀 Ok", "😀 ok"},
        // Bytes that are no UTF-8 fold as the replacement character the
        // grid shows; a NUL as U+0001, so that no folded text holds a zero.
        {std::string_view("a\xFF"
                          "b\xC3",
                          4),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {std::string_view("x\0y", 3), "x\x01y"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // an encoded surrogate
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // an overlong slash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(folded(c.text), c.fold);
    }
}

TEST(TextFoldTest, BytesFromAnywhereAreTheFoldedTextCutThere)
{
    // Characters of one to four bytes, some folding to more bytes (ß to
    // "ss") or fewer (É to "e"), so that cuts fall inside characters too.
    const std::string text = "ÉßZ€😀ñ\xCC\x81Ωx";
    const std::string whole = folded(text);
    ASSERT_EQ(whole, "essz€😀nωx");
    for (std::size_t skip = 0; skip <= whole.size() + 2; ++skip) {
        for (std::size_t count = 0; count <= whole.size() + 2; ++count) {
            SCOPED_TRACE("skip " + std::to_string(skip) + " count " + std::to_string(count));
            std::string bytes(count + 1, '#');
            const std::size_t written = foldedBytes(text, skip, bytes.data(), count);
            const std::string expected = skip < whole.size() ? whole.substr(skip, count) : "";
            ASSERT_EQ(written, expected.size());
            EXPECT_EQ(bytes.substr(0, written), expected);
            EXPECT_EQ(bytes.substr(written), std::string(count + 1 - written, '#')) << "nothing past what it wrote";
        }
    }
}

TEST(TextFoldTest, FoldedTextsOrderAsTheServersCollationDoes)
{
    // As ORDER BY orders them under utf8mb4_general_ci: case and accents
    // ignored, blanks before digits before letters, shorter before longer.
    const std::vector<std::string> expected = {
        "",
        " z",
        "0001",
        "10 mm",
        "9 W",
        "Abrazadera",
        "ábside",
        "Arandela",
        "Arandela plana",
        "ÉCROU y",
        "ecrou z",
        "Écrous",
        "Nandu",
        "Ñandú grande",
        "niño",
        "Tornillo",
        "tornillo allen",
        "Tuerca",
        "Zapata",
    };
    std::vector<std::string> sorted = expected;
    std::reverse(sorted.begin(), sorted.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return folded(a) < folded(b); });
    EXPECT_EQ(sorted, expected);
}

} // namespace
