// The message catalogue and the choice of language; the texts are checked
// byte for byte as UTF-8, accented letters included.

#include "sqlclass/catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kiv::catalogue::textsFor;
using kiv::catalogue::textsOrEnglish;

struct LanguageCase {
    const char* code;
    const char* title; // entry 13
    // Counted from 1, as the catalogue numbers its messages, so the test subtracts 1 to get the
    // index.
    int entry;         // one other entry, with accented letters where the language has any
    const char* text;
};

class CatalogueLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(CatalogueLanguageTest, HoldsTheLanguagesTexts)
{
    const LanguageCase& c = GetParam();
    // Stops the test when the language is unknown, because the pointer is dereferenced right
    // below.
    const auto* texts = textsFor(c.code);
    ASSERT_NE(texts, nullptr);
    // Index 12 is entry 13. Likewise entry 2 of "ES" is read from index 1.
    EXPECT_EQ((*texts)[12], c.title);
    EXPECT_EQ((*texts)[c.entry - 1], c.text);
    // Looks at all entries, so a message left blank in one language is found even though only two
    // are compared word for word.
    for (std::string_view text : *texts)
        EXPECT_FALSE(text.empty());
}

// The function at the end names each test after its language code, so codes must be unique and
// usable in a test name.
INSTANTIATE_TEST_SUITE_P(
    CatalogueLanguages, CatalogueLanguageTest,
    ::testing::Values(LanguageCase{"EN", "SQL ERROR", 12, "EXEC Undefined Error"},
                      LanguageCase{"ES", "ERROR SQL", 2, "Error de Conexi\u00f3n"},
                      LanguageCase{"PT", "ERRO SQL", 2, "Erro de conex\u00e3o!"},
                      LanguageCase{"FR", "ERREUR SQL", 10, "MISE \u00c0 JOUR cWhere Erreur de type de param\u00e8tre"},
                      LanguageCase{"DE", "SQL-FEHLER", 1, "SQL: Verbindung wird hergestellt..."},
                      LanguageCase{"IT", "ERRORE SQL", 4, "Errore tipo dati colonna INSERISCI/AGGIORNA"},
                      LanguageCase{"NL", "SQL-FOUT", 10, "UPDATE cWaar parametertypefout"},
                      LanguageCase{"SV", "SQL-FEL", 9, "UPDATERA cTable Param Type Error"},
                      LanguageCase{"DA", "SQL-FEJL", 4, "INDS\u00c6T/OPDATERE kolonnedatatypefejl"},
                      LanguageCase{"FI", "SQL-VIRHE", 12, "M\u00e4\u00e4ritt\u00e4m\u00e4t\u00f6n EXEC-virhe"},
                      LanguageCase{"NO", "SQL-FEIL", 7, "SLETT cTable Param Type Feil"},
                      LanguageCase{"HU", "SQL HIBA", 11,
                                   "Friss\u00edtse az aHash param\u00e9tert\u00edpus hib\u00e1t"}),
    [](const auto& info) { return std::string(info.param.code); });

TEST(CatalogueChoiceTest, FirstTwoLettersDecideCaseSensitively)
{
    const auto* spanish = textsFor("ES");
    ASSERT_NE(spanish, nullptr);
    // Pointers are compared: a longer code has to lead to the very same table, not to one with
    // equal texts.
    EXPECT_EQ(textsFor("ES_es"), spanish);
    EXPECT_EQ(textsFor("ESPANOL"), spanish);

    // Too short, in the wrong case, unknown, or shifted by a leading space, which makes the first
    // two characters " E".
    for (const char* unmatched : {"", "E", "es", "Es", "XX", " ES"}) {
        SCOPED_TRACE(unmatched);
        EXPECT_EQ(textsFor(unmatched), nullptr);
        // textsFor reports an unmatched code with a null pointer, while textsOrEnglish returns a
        // reference and so falls back on the English table itself.
        EXPECT_EQ(&textsOrEnglish(unmatched), textsFor("EN"));
    }
}

} // namespace
