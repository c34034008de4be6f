// Texts a user can type into Add and Modify, sent through the real dialogs:
// for each, exactly one INSERT or UPDATE reaches the server (as the server's
// own log shows), it reads as one statement with the typed texts as its
// quoted values, the row holds them trimmed, and the grid shows them back;
// in the server's default mode and with NO_BACKSLASH_ESCAPES server-wide.

#include "app.h"
#include "app_test_support.h"
#include "reliability_support.h"
#include "sql_lexer.h"

#include "core/text.h"
#include "stock_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using kivtest::SqlToken;
using Kind = SqlToken::Kind;

struct TypedText {
    const char* name;
    QString text; // at most the entry's 32 characters
};

const TypedText kTexts[] = {
    {"single quotes", QStringLiteral("O'Brien's 'x' ''")},
    {"double quotes", QStringLiteral("say \"hi\" \"\"")},
    {"backslashes", QStringLiteral("C:\\dir\\file \\\\ \\n \\0 \\%")},
    {"trailing backslash", QStringLiteral("ends in \\")},
    {"backslash before quote", QStringLiteral("\\' or 1=1 -- \\")},
    {"leading marker", QStringLiteral("@ price * 1.10")},
    {"marker subquery", QStringLiteral("@(SELECT USER())")},
    {"marker alone", QStringLiteral("@")},
    {"dash comment", QStringLiteral("-- not a comment")},
    {"hash comment", QStringLiteral("# nor this")},
    {"block comment", QStringLiteral("/* open */ close */ /*")},
    {"second statement", QStringLiteral("x'; DROP TABLE kivtest; --")},
    {"semicolons", QStringLiteral("1; DELETE FROM kivtest;")},
    {"control characters", QStringLiteral("a\x01\x02\x1b[0m\x7f\x1a"
                                          "b")},
    {"tab inside", QStringLiteral("a\tb")},
    {"line ends", QStringLiteral("line1\nline2\r\nline3")},
    {"trailing tab kept", QStringLiteral("tab at end\t")},
    {"accents", QStringLiteral("Ñandú café crème brûlée")},
    {"non-Latin", QStringLiteral("Ελλάδα Москва 東京 مرحبا")},
    {"emoji", QStringLiteral("🔩🔧 ok 👨‍👩‍👧")},
    {"blanks around", QStringLiteral("   padded   ")},
    {"leading tab and line end", QStringLiteral("\t\n lead")},
    {"blank only", QStringLiteral("    ")},
    {"full 32 characters", QStringLiteral("abcdefghijklmnopqrstuvwxyz'\\;#-/")},
};

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The quoted texts of a statement that must read as exactly one statement.
std::vector<std::string> quotedTextsOfOneStatement(const std::string& statement, bool backslashesAreLiteral)
{
    const auto tokens = kivtest::lexSql(statement, backslashesAreLiteral);
    if (!tokens) {
        ADD_FAILURE() << "a quoted text is not closed: " << statement;
        return {};
    }
    std::vector<std::string> texts;
    for (const SqlToken& token : *tokens) {
        EXPECT_NE(token.kind, Kind::Semicolon) << statement;
        EXPECT_NE(token.kind, Kind::Comment) << statement;
        if (token.kind == Kind::Text)
            texts.push_back(token.text);
    }
    return texts;
}

// The statements of the program's actions, without the question that
// precedes the re-login on each connection taken again; `questions` is told
// how many there were (one per connect of the action).
std::vector<std::string> actionStatements(const std::vector<std::string>& statements, std::size_t& questions)
{
    static const std::string kInitConnect = "SELECT @@GLOBAL.init_connect <> ''";
    std::vector<std::string> rest;
    questions = 0;
    for (const std::string& statement : statements) {
        if (statement == kInitConnect)
            ++questions;
        else
            rest.push_back(statement);
    }
    return rest;
}

std::vector<std::string> startingWith(const std::vector<std::string>& statements, const std::string& keyword)
{
    std::vector<std::string> found;
    std::copy_if(statements.begin(), statements.end(), std::back_inserter(found),
                 [&](const std::string& statement) { return statement.starts_with(keyword); });
    return found;
}

class BadInputTest : public apptest::StockTest {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        root_ = std::make_unique<kivtest::AdminConnection>(true);
        ownId_ = reltest::connectionId(*db_);
        openStockWindow();
    }

    void TearDown() override
    {
        root_.reset();
        apptest::StockTest::TearDown();
    }

    int gridRowOf(const std::string& code)
    {
        const apptest::GridRows rows = apptest::gridRows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i][0] == code)
                return static_cast<int>(i) + 1;
        return 0;
    }

    // Every text through Add (as description, another as location), then
    // through Modify of the same row with the two texts swapped.
    void typeEveryText(bool backslashesAreLiteral)
    {
        reltest::StatementLog log(*root_);
        const std::size_t count = std::size(kTexts);
        for (std::size_t i = 0; i < count; ++i) {
            const TypedText& typed = kTexts[i];
            const TypedText& partner = kTexts[(i + 7) % count];
            SCOPED_TRACE(typed.name);
            const std::string code = std::to_string(100 + i);
            const std::string description = kiv::trimmed(utf8(typed.text));
            const std::string location = kiv::trimmed(utf8(partner.text));

            log.clear();
            {
                reltest::QuickAnswers answers;
                answers
                    .thenFill({QString::fromStdString(code), typed.text, partner.text, QStringLiteral("3"),
                               QStringLiteral("1.25")})
                    .thenBox(QStringLiteral("Aceptar"));
                apptest::click(apptest::kStock, "ADD");
                ASSERT_EQ(answers.seen().size(), 1u);
                apptest::expectDone(answers.seen()[0]);
            }
            // The session's mode is asked only where it changes what is
            // written: for a text that holds a backslash.
            const bool modeAsked = (description + location).find('\\') != std::string::npos;
            std::size_t questions = 0;
            std::vector<std::string> statements = actionStatements(log.programStatements(ownId_), questions);
            EXPECT_EQ(questions, 3u) << "one for each connection taken again: the highest code, the INSERT, the list";
            ASSERT_EQ(startingWith(statements, "INSERT").size(), 1u) << "statements: " << statements.size();
            EXPECT_EQ(statements.size(), modeAsked ? 4u : 3u)
                << "the highest code, the session's mode where asked, the INSERT, the list";
            EXPECT_EQ(startingWith(statements, "SELECT @@SESSION.sql_mode").size(), modeAsked ? 1u : 0u);
            const std::string insert = startingWith(statements, "INSERT")[0];
            EXPECT_EQ(apptest::readFile("trace.log"), insert);
            EXPECT_EQ(quotedTextsOfOneStatement(insert, backslashesAreLiteral),
                      (std::vector<std::string>{location, description}))
                << insert;
            EXPECT_EQ(root_->query("SELECT description, location FROM kivtest WHERE code = " + code),
                      (std::vector<kivtest::Row>{{description, location}}));
            const int row = gridRowOf("0" + code);
            ASSERT_NE(row, 0);
            EXPECT_EQ(apptest::gridRows()[row - 1][1], description);
            EXPECT_EQ(apptest::gridRows()[row - 1][2], location);

            log.clear();
            kiv::app::stock::selectRow(row);
            {
                reltest::QuickAnswers answers;
                answers.thenFill({partner.text, typed.text, std::nullopt, std::nullopt})
                    .thenBox(QStringLiteral("Aceptar"));
                apptest::click(apptest::kStock, "MODIFY");
                ASSERT_EQ(answers.seen().size(), 1u);
                apptest::expectDone(answers.seen()[0]);
            }
            statements = actionStatements(log.programStatements(ownId_), questions);
            EXPECT_EQ(questions, 2u) << "one for each connection taken again: the UPDATE, the list";
            ASSERT_EQ(startingWith(statements, "UPDATE").size(), 1u);
            EXPECT_EQ(statements.size(), modeAsked ? 3u : 2u) << "the session's mode where asked, the UPDATE, the list";
            EXPECT_EQ(startingWith(statements, "SELECT @@SESSION.sql_mode").size(), modeAsked ? 1u : 0u);
            const std::string update = startingWith(statements, "UPDATE")[0];
            // The code of the row condition is a quoted text too.
            EXPECT_EQ(quotedTextsOfOneStatement(update, backslashesAreLiteral),
                      (std::vector<std::string>{description, location, "0" + code}))
                << update;
            EXPECT_EQ(root_->query("SELECT description, location, stock, price FROM kivtest WHERE code = " + code),
                      (std::vector<kivtest::Row>{{location, description, "3", "1.25"}}));
            EXPECT_EQ(apptest::gridRows()[row - 1][1], location);
            EXPECT_EQ(apptest::gridRows()[row - 1][2], description);
        }
        EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM kivtest"), std::to_string(count));
        apptest::expectNothingOpen();
    }

    std::unique_ptr<kivtest::AdminConnection> root_;
    std::string ownId_;
};

TEST_F(BadInputTest, TypedTextsAreStoredAsTypedInTheDefaultMode) { typeEveryText(false); }

TEST_F(BadInputTest, TypedTextsAreStoredAsTypedWithNoBackslashEscapesServerWide)
{
    reltest::ServerWideNoBackslashEscapes mode(*root_);
    typeEveryText(true);
}

// The entries take what a user pastes, tabs and line ends included: the
// round trip above really carries every one of these characters.
TEST_F(BadInputTest, TheAddDialogTakesEveryTextWhole)
{
    std::vector<QString> held;
    {
        reltest::QuickAnswers answers;
        answers.then([&](QWidget* dialog) {
            QLineEdit* description = reltest::entriesOf(dialog).at(1);
            for (const TypedText& typed : kTexts) {
                description->selectAll();
                QGuiApplication::clipboard()->setText(typed.text);
                description->paste();
                held.push_back(description->text());
            }
            dialog->close();
        });
        apptest::click(apptest::kStock, "ADD");
    }
    ASSERT_EQ(held.size(), std::size(kTexts));
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(utf8(held[i]), utf8(kTexts[i].text)) << kTexts[i].name;
}

// The columns an UPDATE assigns, of the stock table's four that Modify
// writes, in the statement's order.
std::vector<std::string> assignedColumns(const std::string& update)
{
    const std::size_t set = update.find(" SET ");
    const std::size_t where = update.rfind("WHERE");
    if (set == std::string::npos || where == std::string::npos || where < set) {
        ADD_FAILURE() << "not an UPDATE with a condition: " << update;
        return {};
    }
    // "SET price = 2.50 ,location = 'A1'WHERE": each assignment follows a
    // blank or a comma. The texts of these cases hold no such pattern.
    const std::string assignments = update.substr(set, where - set);
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const char* column : {"description", "location", "stock", "price"}) {
        const std::size_t at = assignments.find(std::string(column) + " = ");
        if (at != std::string::npos && at > 0 && (assignments[at - 1] == ' ' || assignments[at - 1] == ','))
            found.emplace_back(at, column);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> columns;
    for (const auto& [at, column] : found)
        columns.push_back(column);
    return columns;
}

// Modify writes the fields the user changed and no other: the server's log
// shows an UPDATE that assigns those columns only (none at all when nothing
// was changed), so a NULL left empty stays NULL, and a field left as shown,
// or typed again as it was shown, is not written back over what another
// user may have stored meanwhile.
TEST_F(BadInputTest, ModifyWritesOnlyTheFieldsTheUserChanged)
{
    const std::optional<QString> asShown;
    struct Case {
        const char* what;
        std::string code;
        std::string tuple;
        std::vector<std::optional<QString>> typed; // nothing: left as shown
        std::vector<std::string> assigned;         // empty: no UPDATE sent
        kivtest::Row stored;                       // description, location, stock, price
    };
    const Case cases[] = {
        {"every field NULL, untouched",
         "81",
         "(81, NULL, NULL, NULL, NULL)",
         {asShown, asShown, asShown, asShown},
         {},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"some fields NULL, untouched",
         "82",
         "(82, NULL, 'A1', NULL, 2.5)",
         {asShown, asShown, asShown, asShown},
         {},
         {std::nullopt, "A1", std::nullopt, "2.50"}},
        {"a NULL stock typed into",
         "83",
         "(83, NULL, NULL, NULL, NULL)",
         {asShown, asShown, QStringLiteral("12"), asShown},
         {"stock"},
         {std::nullopt, std::nullopt, "12", std::nullopt}},
        {"no NULL, untouched",
         "84",
         "(84, 'Nut', 'B2', 10, 0.25)",
         {asShown, asShown, asShown, asShown},
         {},
         {"Nut", "B2", "10", "0.25"}},
        {"no NULL, every field typed again as shown",
         "85",
         "(85, 'Nut', 'B2', 10, 0.25)",
         {QStringLiteral("Nut"), QStringLiteral("B2"), QStringLiteral("10"), QStringLiteral(".25")},
         {},
         {"Nut", "B2", "10", "0.25"}},
        {"some fields NULL, the location and the price changed",
         "86",
         "(86, NULL, 'A1', NULL, 2.5)",
         {asShown, QStringLiteral("C3"), asShown, QStringLiteral("3")},
         {"price", "location"},
         {std::nullopt, "C3", std::nullopt, "3.00"}},
        {"a text emptied",
         "87",
         "(87, 'Nut', 'B2', 10, 0.25)",
         {asShown, QStringLiteral(""), asShown, asShown},
         {"location"},
         {"Nut", "", "10", "0.25"}},
    };
    reltest::StatementLog log(*root_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(db_->exec("INSERT INTO kivtest (code, description, location, stock, price) VALUES " + c.tuple), 0u);
        kiv::app::TEST_UPDATE_ACTION();
        const int row = gridRowOf("00" + c.code);
        ASSERT_NE(row, 0);
        kiv::app::stock::selectRow(row);
        log.clear();
        {
            reltest::QuickAnswers answers;
            answers.thenFill(c.typed).thenBox(QStringLiteral("Aceptar"));
            apptest::click(apptest::kStock, "MODIFY");
            ASSERT_EQ(answers.seen().size(), 1u);
            apptest::expectDone(answers.seen()[0]);
        }
        std::size_t questions = 0;
        const std::vector<std::string> statements = actionStatements(log.programStatements(ownId_), questions);
        const std::vector<std::string> updates = startingWith(statements, "UPDATE");
        EXPECT_EQ(questions, c.assigned.empty() ? 1u : 2u) << "one for each connection taken again";
        if (c.assigned.empty()) {
            EXPECT_TRUE(updates.empty()) << updates.front();
            EXPECT_EQ(statements.size(), 1u) << "the list alone";
        } else {
            ASSERT_EQ(updates.size(), 1u);
            EXPECT_EQ(assignedColumns(updates[0]), c.assigned) << updates[0];
        }
        EXPECT_EQ(root_->query("SELECT description, location, stock, price FROM kivtest WHERE code = " + c.code),
                  std::vector<kivtest::Row>{c.stored});
        EXPECT_EQ(apptest::gridSelection(), row);
    }
    apptest::expectNothingOpen();
}

} // namespace
