// Codes that another program stored after making code a text column, with
// quotes and backslashes in them: Delete, Modify and Price 10%+ change
// exactly the selected row and leave every other one as it was, in the
// server's default mode and with NO_BACKSLASH_ESCAPES server-wide. The second
// mode is the server's global one, so these cases run alone on the server.

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kivtest::Row;

struct RecordAction {
    const char* name;
    const char* button;
    // Answers what the action asks before it sends its statement.
    std::function<void(kivtest::ModalAnswerer&)> answerQuestions;
    // The table as the action leaves it, from the table before and the index
    // of the selected item's row in it.
    std::function<void(std::vector<Row>&, std::size_t)> change;
};

void PrintTo(const RecordAction& action, std::ostream* out) { *out << action.name; }

const RecordAction kActions[] = {
    {"Delete", "DELETE", [](kivtest::ModalAnswerer& answerer) { answerer.thenBox("Sí"); },
     [](std::vector<Row>& rows, std::size_t at) { rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at)); }},
    {"Modify", "MODIFY",
     [](kivtest::ModalAnswerer& answerer) {
         answerer.then([](QWidget* dialog) { apptest::fillAndAccept(dialog, {"Changed", "X9", "1", "1.00"}); });
     },
     [](std::vector<Row>& rows, std::size_t at) {
         rows[at][1] = "Changed";
         rows[at][2] = "X9";
         rows[at][3] = "1";
         rows[at][4] = "1.00";
     }},
    {"PricePlus", "PRICEPLUS", [](kivtest::ModalAnswerer&) {},
     [](std::vector<Row>& rows, std::size_t at) { rows[at][4] = "11.00"; }},
};

enum class Mode { Default, NoBackslashEscapes };

void PrintTo(Mode mode, std::ostream* out)
{
    *out << (mode == Mode::Default ? "default mode" : "NO_BACKSLASH_ESCAPES");
}

// NO_BACKSLASH_ESCAPES added to the server's global sql_mode while the object
// lives, so that every connection the program makes meanwhile reads a
// backslash as itself; the saved mode is put back at the end.
class ServerWideNoBackslashEscapes {
public:
    ServerWideNoBackslashEscapes() : root_(true)
    {
        saved_ = root_.scalar("SELECT @@GLOBAL.sql_mode").value_or("");
        EXPECT_EQ(root_.exec("SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',NO_BACKSLASH_ESCAPES')"), 0u);
    }
    ~ServerWideNoBackslashEscapes() { EXPECT_EQ(root_.exec("SET GLOBAL sql_mode = '" + saved_ + "'"), 0u); }
    ServerWideNoBackslashEscapes(const ServerWideNoBackslashEscapes&) = delete;
    ServerWideNoBackslashEscapes& operator=(const ServerWideNoBackslashEscapes&) = delete;

private:
    kivtest::AdminConnection root_;
    std::string saved_;
};

// Hex, so that the test's own session reads it the same in either mode.
std::string hexLiteral(const std::string& text)
{
    std::string hex = "X'";
    for (const unsigned char c : text) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", c);
        hex += digits;
    }
    return hex + "'";
}

// A code that breaks out of the quotes when written as it stands, codes
// that a backslash escape would read as other text, or cut short, and a
// quote of the other kind; next to plain codes that the first one would
// match too.
const std::string kHostileCodes[] = {R"(9" OR "1"="1)", R"(a\b)", R"(x\)", "it's"};
const std::string kPlainCodes[] = {"1", "9", "ab", "x"};

class RowConditionTest : public apptest::StockTest,
                         public ::testing::WithParamInterface<std::tuple<RecordAction, Mode>> {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        ASSERT_EQ(db_->exec("ALTER TABLE kivtest MODIFY code VARCHAR(64)"), 0u);
        if (std::get<Mode>(GetParam()) == Mode::NoBackslashEscapes) {
            mode_ = std::make_unique<ServerWideNoBackslashEscapes>();
            ASSERT_EQ(db_->scalar("SELECT FIND_IN_SET('NO_BACKSLASH_ESCAPES', @@GLOBAL.sql_mode) > 0"), "1");
        }
        kiv::app::defineStockWindow();
    }

    void TearDown() override
    {
        apptest::StockTest::TearDown();
        mode_.reset();
    }

    // Every code, plain and hostile, in a table of its own.
    void fillTable()
    {
        ASSERT_EQ(db_->exec("DELETE FROM kivtest"), 0u);
        for (const auto* codes : {&kPlainCodes, &kHostileCodes})
            for (const std::string& code : *codes)
                insert({"(" + hexLiteral(code) + ", 'Item', 'A1', 5, 10.00)"});
    }

    std::unique_ptr<ServerWideNoBackslashEscapes> mode_;
};

TEST_P(RowConditionTest, ChangesExactlyTheSelectedRow)
{
    const RecordAction& action = std::get<RecordAction>(GetParam());
    for (const std::string& code : kHostileCodes) {
        SCOPED_TRACE(code);
        fillTable();
        kiv::app::TEST_UPDATE_ACTION();
        const apptest::GridRows rows = apptest::gridRows();
        int shown = 0;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i][0] == code)
                shown = static_cast<int>(i) + 1;
        ASSERT_NE(shown, 0) << "the code is not listed as stored";
        kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, shown);

        std::vector<Row> expected = apptest::tableRows(*db_);
        std::size_t at = 0;
        while (at < expected.size() && expected[at][0] != code)
            ++at;
        ASSERT_LT(at, expected.size());
        action.change(expected, at);

        kivtest::ModalAnswerer answerer;
        action.answerQuestions(answerer);
        answerer.thenBox("Aceptar");
        apptest::click(apptest::kStock, action.button);
        ASSERT_FALSE(answerer.seen().empty());
        apptest::expectDone(answerer.seen().back());
        EXPECT_EQ(answerer.unexpected(), 0);
        EXPECT_EQ(apptest::tableRows(*db_), expected);
        apptest::expectNothingOpen();
    }
}

INSTANTIATE_TEST_SUITE_P(RecordActions, RowConditionTest,
                         ::testing::Combine(::testing::ValuesIn(kActions),
                                            ::testing::Values(Mode::Default, Mode::NoBackslashEscapes)),
                         [](const ::testing::TestParamInfo<std::tuple<RecordAction, Mode>>& info) {
                             return std::string(std::get<RecordAction>(info.param).name)
                                    + (std::get<Mode>(info.param) == Mode::Default ? "_DefaultMode"
                                                                                   : "_NoBackslashEscapes");
                         });

} // namespace
