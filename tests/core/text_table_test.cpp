// The table of texts: every text in every language, and how one is chosen
// and filled. The texts themselves are checked for what can go wrong when a
// language is added or a text changed: one left out, a placeholder lost or
// added, a text left in English.

#include "core/text_table.h"

#include "kivsql/process_language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kiv {
namespace {

std::vector<TextId> everyText()
{
    std::vector<TextId> ids;
    for (std::size_t i = 0; i < kTextCount; ++i)
        ids.push_back(static_cast<TextId>(i));
    return ids;
}

// The placeholders of a text ("%1", "%2", ...), sorted: a language may put
// them in another order, never drop or add one.
std::vector<std::string> placeholders(std::string_view text)
{
    std::vector<std::string> found;
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1))
        if (at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9')
            found.emplace_back(text.substr(at, 2));
    std::sort(found.begin(), found.end());
    return found;
}

// Where a language's text is the English one, byte for byte, on purpose:
// the catalogue's entries that these languages have always kept in English
// (fixed texts of the system; the parameter names cTable, aHash, cWhere and
// the SQL keywords in them are the same in every language), and a word the
// two languages share. Every other text of a language is its own.
const std::set<std::pair<std::string_view, TextId>> kKeptInEnglish = {
    {"PT", TextId::CatalogueInsertHash},
    {"DE", TextId::CatalogueInsertTable},
    {"DE", TextId::CatalogueInsertHash},
    {"DE", TextId::CatalogueDeleteTable},
    {"DE", TextId::CatalogueDeleteWhere},
    {"DE", TextId::CatalogueUpdateTable},
    {"DE", TextId::CatalogueUpdateWhere},
    {"DE", TextId::CatalogueShowMessageParam},
    {"NL", TextId::CatalogueInsertTable},
    {"NL", TextId::CatalogueInsertHash},
    {"NL", TextId::CatalogueUpdateHash},
    {"SV", TextId::CatalogueInsertTable},
    {"SV", TextId::CatalogueInsertHash},
    {"SV", TextId::CatalogueDeleteTable},
    {"SV", TextId::CatalogueDeleteWhere},
    {"SV", TextId::CatalogueUpdateHash},
    {"SV", TextId::CatalogueShowMessageParam},
    {"DA", TextId::CatalogueInsertTable},
    {"DA", TextId::CatalogueInsertHash},
    {"DA", TextId::CatalogueDeleteTable},
    {"DA", TextId::CatalogueShowMessageParam},
    {"FI", TextId::CatalogueInsertTable},
    {"FI", TextId::CatalogueInsertHash},
    {"FI", TextId::CatalogueShowMessageParam},
    {"NO", TextId::CatalogueInsertTable},
    {"NO", TextId::CatalogueInsertHash},
    {"NO", TextId::CatalogueDeleteWhere},
    {"NO", TextId::CatalogueUpdateTable},
    {"NO", TextId::CatalogueShowMessageParam},
    {"HU", TextId::CatalogueInsertTable},
    {"HU", TextId::CatalogueInsertHash},
    {"HU", TextId::CatalogueDeleteWhere},
    // A word that is the same in both languages.
    {"NL", TextId::KindLabel},
};

TEST(TextTable, HoldsTheTwelveLanguagesInTheCataloguesOrder)
{
    const std::vector<std::string_view> expected = {"EN", "ES", "PT", "FR", "DE", "IT",
                                                    "NL", "SV", "DA", "FI", "NO", "HU"};
    const auto languages = textLanguages();
    EXPECT_EQ(std::vector<std::string_view>(languages.begin(), languages.end()), expected);
}

TEST(TextTable, EveryLanguageHasEveryTextWithTheEnglishPlaceholders)
{
    for (std::string_view language : textLanguages()) {
        for (TextId id : everyText()) {
            SCOPED_TRACE(std::string(language) + " text " + std::to_string(static_cast<int>(id)));
            const std::string_view english = textIn(id, "EN");
            const std::string_view own = textIn(id, language);
            EXPECT_FALSE(own.empty());
            EXPECT_EQ(placeholders(own), placeholders(english)) << own;
            if (language != "EN" && !kKeptInEnglish.contains({language, id})) {
                EXPECT_NE(own, english) << "left in English";
            }
        }
    }
}

TEST(TextTable, EveryTextKeptInEnglishIsStillTheEnglishOne)
{
    // An allowance that no longer holds (the language got its own text)
    // would let the next one left in English through unnoticed.
    for (const auto& [language, id] : kKeptInEnglish) {
        SCOPED_TRACE(std::string(language) + " text " + std::to_string(static_cast<int>(id)));
        EXPECT_EQ(textIn(id, language), textIn(id, "EN"));
    }
}

TEST(TextTable, TheKitsNoteNamesTheFieldsBeforeAColon)
{
    // The kit writes the note without the names by taking what follows the
    // first colon, so every language must begin with them and a colon.
    for (std::string_view language : textLanguages())
        for (TextId id : {TextId::KeptTooLongOne, TextId::KeptTooLongMany}) {
            const std::string_view note = textIn(id, language);
            SCOPED_TRACE(note);
            EXPECT_TRUE(note.starts_with("%1"));
            EXPECT_EQ(note.find(':'), note.find_first_not_of(' ', 2));
        }
}

TEST(TextTable, SecondsAreWrittenWithTheLanguagesDecimalSign)
{
    for (std::string_view language : textLanguages()) {
        SCOPED_TRACE(language);
        EXPECT_EQ(textIn(TextId::DecimalSign, language), language == "EN" ? "." : ",");
    }
}

// A count is grouped by threes with the language's own separator.
TEST(TextTable, CountsAreGroupedAsTheLanguageWritesThem)
{
    const struct {
        const char* language;
        std::uint64_t count;
        std::string grouped;
    } cases[] = {
        {"EN", 1000002, "1,000,002"}, {"ES", 1000002, "1.000.002"},   {"ES", 999, "999"}, {"ES", 1000, "1.000"},
        {"SV", 12345, "12\u00a0345"}, {"FR", 100000, "100\u202f000"}, {"EN", 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        kiv::setProcessLanguage(c.language);
        EXPECT_EQ(kiv::digitGroups(c.count), c.grouped);
    }
    kiv::setProcessLanguage("EN");
}

TEST(TextTable, TheLanguageIsTheFirstCodeTheIdBeginsWithOtherwiseEnglish)
{
    const struct {
        const char* id;
        const char* language; // "" for none
    } cases[] = {
        {"ES", "ES"}, {"ES_MX", "ES"}, {"DEUTSCH", "DE"}, {"HU", "HU"}, {"NO_nb", "NO"},
        {"es", ""},   {"E", ""},       {"", ""},          {"XX", ""},   {" ES", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(textLanguageOf(c.id), c.language);
        const std::string_view chosen = *c.language ? c.language : "EN";
        for (TextId id : {TextId::CatalogueConnectionError, TextId::ItemNotFound, TextId::ButtonCancel})
            EXPECT_EQ(textIn(id, c.id), textIn(id, chosen));
    }
    EXPECT_EQ(textIn(TextId::ButtonAccept, "xx"), "Ok");
    EXPECT_EQ(textIn(TextId::ButtonAccept, "ES_ES"), "Aceptar");
}

TEST(TextTable, PlaceholdersAreFilledOnceEachInAnyOrder)
{
    const struct {
        const char* pattern;
        std::vector<std::string_view> arguments;
        const char* expected;
    } cases[] = {
        {"%1 and %2", {"a", "b"}, "a and b"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1: %2", {"%2", "x"}, "%2: x"},    // an argument's own placeholder stays
        {"%1 of %3", {"a", "b"}, "a of %3"}, // no third argument: left in
        {"100% sure, 5%", {"a"}, "100% sure, 5%"},
        {"%1%1", {"ab"}, "abab"},
        {"none", {}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string filled;
        switch (c.arguments.size()) {
        case 0: filled = filledText(c.pattern, {}); break;
        case 1: filled = filledText(c.pattern, {c.arguments[0]}); break;
        default: filled = filledText(c.pattern, {c.arguments[0], c.arguments[1]}); break;
        }
        EXPECT_EQ(filled, c.expected);
    }
}

TEST(TextTable, TextFollowsTheProcessLanguage)
{
    const std::string saved = processLanguage();
    const struct {
        const char* language;
        const char* expected;
    } cases[] = {
        {"ES", "No se han guardado los par\u00e1metros: disco lleno"},
        {"DE", "Die Einstellungen wurden nicht gespeichert: disco lleno"},
        {"zz", "The settings were not saved: disco lleno"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setProcessLanguage(c.language);
        EXPECT_EQ(text(TextId::SettingsNotSaved, std::string("disco lleno")), c.expected);
    }
    setProcessLanguage("FR");
    EXPECT_EQ(text(TextId::DeleteLoses, "7", "Tornillo"), "L'article 7 \u00ab Tornillo \u00bb sera supprim\u00e9.");
    EXPECT_EQ(text(TextId::NotConnected), "Non connect\u00e9");
    setProcessLanguage(saved);
}

} // namespace
} // namespace kiv
