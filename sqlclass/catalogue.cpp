#include "sqlclass/catalogue.h"

#include "core/text_table.h"

#include <vector>

namespace kiv::catalogue {

namespace {

// The catalogue's entries in the table of texts, entry 1 first.
constexpr TextId kFirstEntry = TextId::CatalogueConnecting;
static_assert(static_cast<int>(TextId::CatalogueShowMessageParam) - static_cast<int>(kFirstEntry) + 1 == kEntryCount,
              "the catalogue's entries stand together in the table, in the catalogue's order");

struct LanguageTexts {
    Texts texts;
    Notes notes;
};

// Built once from the table, one per language in the order of
// textLanguages(): callers keep the address textsFor returns.
const std::vector<LanguageTexts>& languages()
{
    static const std::vector<LanguageTexts> built = [] {
        std::vector<LanguageTexts> all;
        for (std::string_view code : textLanguages()) {
            LanguageTexts language;
            for (int i = 0; i < kEntryCount; ++i)
                language.texts[static_cast<std::size_t>(i)] =
                    textIn(static_cast<TextId>(static_cast<int>(kFirstEntry) + i), code);
            language.notes = {textIn(TextId::OutcomeUnknown, code), textIn(TextId::ChangeConflict, code),
                              textIn(TextId::NotReadyForChanges, code), textIn(TextId::NotReadyForStatements, code)};
            all.push_back(language);
        }
        return all;
    }();
    return built;
}

// The language of `language` among the table's, or nullptr when none matches.
const LanguageTexts* languageFor(std::string_view language)
{
    const std::string_view code = textLanguageOf(language);
    if (code.empty())
        return nullptr;
    const auto codes = textLanguages();
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == code)
            return &languages()[i];
    return nullptr;
}

} // namespace

const Texts* textsFor(std::string_view language)
{
    const LanguageTexts* found = languageFor(language);
    return found ? &found->texts : nullptr;
}

const Texts& textsOrEnglish(std::string_view language)
{
    const Texts* texts = textsFor(language);
    return texts ? *texts : languages().front().texts;
}

const Notes& notesOrEnglish(std::string_view language)
{
    const LanguageTexts* found = languageFor(language);
    return found ? found->notes : languages().front().notes;
}

} // namespace kiv::catalogue
