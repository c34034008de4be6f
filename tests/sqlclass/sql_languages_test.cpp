// The catalogue as an object sees it: the texts of the process language at
// New, and the lines added under a server's error.

#include "sql_test_support.h"

namespace {

// The fixture, its helpers and the names they use.
using namespace sqltest;

// One failure to provoke under one process language. The operation in run must return false, and
// text and title are the exact description and box title expected from it.
struct LanguageCase {
    const char* language;
    std::function<bool(SQL&)> run;
    const char* text;
    const char* title;
};

// The last three rows cover codes without an exact entry: "ES_es" still gives Spanish texts, while
// "XX" and "E" fall back to English.
const LanguageCase kLanguages[] = {
    {"EN", [](SQL& s) { return s.Insert(Value(), Value()); }, "INSERT cTable Param Type Error", "SQL ERROR"},
    {"ES", [](SQL& s) { return s.Insert("t", one("c", Value())); },
     "INSERT/UPDATE Tipo de datos en columna inv\u00e1lido", "ERROR SQL"},
    {"PT", [](SQL& s) { return s.Update(Value(), "", ColumnMap()); }, "ATUALIZAR erro de tipo de par\u00e2metro cTable",
     "ERRO SQL"},
    {"FR", [](SQL& s) { return s.Insert("t", Value()); }, "INS\u00c9RER une erreur de type de param\u00e8tre aHash",
     "ERREUR SQL"},
    {"DE", [](SQL& s) { return s.Update("t", "", Value()); }, "Fehler beim UPDATE des aHash-Parametertyps",
     "SQL-FEHLER"},
    {"IT", [](SQL& s) { return s.Delete(Value(), ""); }, "ELIMINA Errore tipo parametro cTable", "ERRORE SQL"},
    {"NL", [](SQL& s) { return s.Update("t", Value(), ColumnMap()); }, "UPDATE cWaar parametertypefout", "SQL-FOUT"},
    {"SV", [](SQL& s) { return s.Update("t", "", one("c", kiv::List{})); }, "INFOGA/UPPDATERA kolumndatatypfel",
     "SQL-FEL"},
    {"DA", [](SQL& s) { return s.Delete("t", Value()); }, "SLET cWhere Param Type Error", "SQL-FEJL"},
    {"FI", [](SQL& s) { return s.Update(Value(), "", ColumnMap()); }, "P\u00c4IVITYS cTable Param Type Error",
     "SQL-VIRHE"},
    {"NO", [](SQL& s) { return s.Delete(Value(), ""); }, "SLETT cTable Param Type Feil", "SQL-FEIL"},
    {"HU", [](SQL& s) { return connectTo(s, "wrong-password"); }, "Kapcsol\u00f3d\u00e1si hiba!", "SQL HIBA"},
    {"ES_es", [](SQL& s) { return s.Insert(Value(), Value()); }, "INSERT Tipo par\u00e1metro cTabla Inv\u00e1lido",
     "ERROR SQL"},
    {"XX", [](SQL& s) { return s.Delete("t", Value()); }, "DELETE cWhere Param Type Error", "SQL ERROR"},
    {"E", [](SQL& s) { return s.Update(Value(), "", ColumnMap()); }, "UPDATE cTable Param Type Error", "SQL ERROR"},
};

// GoogleTest finds this overload by argument lookup and prints the language code when a case
// fails, in place of the raw bytes of the struct.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.language; }

class SqlLanguageTest : public SqlTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(SqlLanguageTest, TextsFollowTheProcessLanguageAtNew)
{
    const LanguageCase& c = GetParam();
    // The language has to be set before make, because New is where the object picks up its texts.
    kiv::setProcessLanguage(c.language);
    // No connection is needed: the rows fail on an argument or column check, except HU, which
    // makes its own attempt to connect with a wrong password.
    SQL& sql = make(false);
    EXPECT_EQ(sql.cMsgLang, c.language);
    sql.lShowMsgs = true;
    std::vector<BoxSeen> boxes;
    {
        // The answerer must exist before the operation runs, since a modal box holds up the call
        // until something presses its button.
        kivtest::ModalAnswerer answerer;
        answerer.then(recordBox(boxes));
        EXPECT_FALSE(c.run(sql));
    }
    EXPECT_EQ(sql.cErrorDesc(), c.text);
    // This has to be an ASSERT, because the lines below index boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    // A failed Connect adds the client library's reason on a line of its own.
    const std::string detail = sql.cErrorDetail().empty() ? "" : "\n" + sql.cErrorDetail();
    EXPECT_EQ(boxes[0].box.text.toStdString(), c.text + detail);
    EXPECT_EQ(boxes[0].box.title.toStdString(), c.title);
}

// The language code becomes the end of the test name, so codes must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SqlLanguages, SqlLanguageTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.language); });

TEST_F(SqlTest, LanguageAssignedAfterNewChangesNoText)
{
    SQL& sql = make(false);
    sql.cMsgLang = "ES";
    // Both the object's own member and the process language now say Spanish, yet the texts taken
    // at New stay English.
    kiv::setProcessLanguage("ES");
    EXPECT_FALSE(sql.Insert(Value(), Value()));
    EXPECT_EQ(sql.cErrorDesc(), "INSERT cTable Param Type Error");
    // The label keeps the progress text of the language the object was made in.
    sql.lShowMsgs = true;
    std::vector<BoxSeen> boxes;
    {
        kivtest::ModalAnswerer answerer;
        answerer.then(recordBox(boxes));
        EXPECT_FALSE(connectTo(sql, "wrong-password"));
    }
    EXPECT_EQ(messageLabel()->text().toStdString(), "SQL: Connecting...");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box.title.toStdString(), "SQL ERROR");
    // The catalogue's text, then the client library's reason.
    EXPECT_EQ(boxes[0].box.text.toStdString(), "Connection Error!\n" + sql.cErrorDetail());
    EXPECT_FALSE(sql.cErrorDetail().empty());
    // The number identifies the refusal without depending on the server's wording. The cast keeps
    // both sides of the comparison unsigned.
    EXPECT_EQ(sql.nErrorNumber(), static_cast<unsigned>(ER_ACCESS_DENIED_ERROR)) << sql.cErrorDetail();
}

} // namespace
