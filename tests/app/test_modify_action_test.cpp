// Modifying the selected item.

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace {

using apptest::SeenDialog;

class ModifyTest : public apptest::StockTest {
protected:
    void SetUp() override
    {
        apptest::StockTest::SetUp();
        insert({"(3, 'Nut', 'B2', 10, 0.25)", "(42, '  Bolt', 'A1  ', 5, 12.5)", "(50, 'Gear', 'C3', 1, 9.99)"});
        openStockWindow();
    }

    // Selects the row of that code (of at most four digits) after a refresh.
    void selectCode(const std::string& code)
    {
        kiv::app::TEST_UPDATE_ACTION();
        const apptest::GridRows rows = apptest::gridRows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i][0] == std::string(4 - code.size(), '0') + code)
                return kiv::gui::setGridValue("Test", "Grid_1", static_cast<int>(i) + 1);
        ADD_FAILURE() << "no row " << code;
    }

    // Clicks "Modify" on the row of that code and accepts the dialog as it
    // comes; what it showed.
    SeenDialog modifyUntouched(const std::string& code)
    {
        selectCode(code);
        SeenDialog dialog;
        const auto boxes = modify(
            [&](QWidget* modifyDialog) {
                dialog = apptest::describeDialog(modifyDialog);
                kivtest::pressButton(modifyDialog, "Aceptar");
            },
            1);
        EXPECT_EQ(boxes.size(), 1u);
        if (!boxes.empty())
            apptest::expectDone(boxes[0]);
        return dialog;
    }

    std::vector<kivtest::Row> rowOf(const std::string& code, const std::string& columns)
    {
        return db_->query("SELECT " + columns + " FROM kivtest WHERE code = " + code);
    }

    // Clicks "Modify"; `inDialog` answers the dialog, then `boxes` boxes are
    // answered with "Aceptar".
    std::vector<kivtest::SeenBox> modify(const std::function<void(QWidget*)>& inDialog, int boxes)
    {
        kivtest::ModalAnswerer answerer;
        answerer.then(inDialog);
        for (int i = 0; i < boxes; ++i)
            answerer.thenBox("Aceptar");
        apptest::click("Test", "MODIFY");
        return answerer.seen();
    }
};

TEST_F(ModifyTest, EditsTheSelectedRowAndSelectsItAgain)
{
    kiv::gui::setGridValue("Test", "Grid_1", 2);
    SeenDialog dialog;
    const auto boxes = modify(
        [&](QWidget* modifyDialog) {
            dialog = apptest::describeDialog(modifyDialog);
            apptest::fillAndAccept(modifyDialog, {"Big bolt", "D4", "7", "13.75"});
        },
        1);
    EXPECT_EQ(dialog.title, "Modify (0042)");
    EXPECT_EQ(dialog.labels, (QStringList{"Description:", "Location", "Stock", "Price"}));
    ASSERT_EQ(dialog.values.size(), 4);
    EXPECT_EQ(dialog.values[0], "Bolt");
    EXPECT_EQ(dialog.values[1], "A1");
    EXPECT_EQ(dialog.values[2].trimmed(), "5");
    EXPECT_EQ(dialog.values[3].trimmed(), "12.50");
    EXPECT_EQ(dialog.buttons, (QStringList{"Aceptar", "Cancelar"}));

    EXPECT_EQ(apptest::tableRows(*db_), (std::vector<kivtest::Row>{{"3", "Nut", "B2", "10", "0.25"},
                                                                   {"42", "Big bolt", "D4", "7", "13.75"},
                                                                   {"50", "Gear", "C3", "1", "9.99"}}));
    EXPECT_EQ(apptest::gridRows()[1], (std::vector<std::string>{"0042", "Big bolt", "D4", "7", "13.75"}));
    EXPECT_EQ(apptest::gridSelection(), 2);
    ASSERT_EQ(boxes.size(), 1u);
    apptest::expectDone(boxes[0]);
    apptest::expectNothingOpen();
}

TEST_F(ModifyTest, CancelSendsNothing)
{
    kiv::gui::setGridValue("Test", "Grid_1", 1);
    const auto before = apptest::tableRows(*db_);
    modify([](QWidget* modifyDialog) { kivtest::pressButton(modifyDialog, "Cancelar"); }, 0);
    EXPECT_EQ(apptest::tableRows(*db_), before);
    apptest::expectNothingOpen();
}

// A value wider than the entry would be cut and written back although the
// user never touched it.
TEST_F(ModifyTest, KeepsValuesWiderThanTheEntriesWhole)
{
    const std::string longText(40, 'x');
    insert({"(12345, '" + longText + "', 'L', 123456, 1234567.50)"});
    kiv::app::TEST_UPDATE_ACTION();
    ASSERT_EQ(apptest::gridRows()[3][0], "12345");
    kiv::gui::setGridValue("Test", "Grid_1", 4);
    SeenDialog dialog;
    modify(
        [&](QWidget* modifyDialog) {
            dialog = apptest::describeDialog(modifyDialog);
            kivtest::pressButton(modifyDialog, "Aceptar");
        },
        1);
    EXPECT_EQ(dialog.title, "Modify (12345)");
    EXPECT_EQ(db_->query("SELECT description, location, stock, price FROM kivtest WHERE code = 12345"),
              (std::vector<kivtest::Row>{{longText, "L", "123456", "1234567.50"}}));
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM kivtest WHERE description = 'Nut' AND price = 0.25"), "1");
}

// Types into an entry of the dialog after what it holds, one key event per
// character, as a keyboard or an input method delivers each character.
void typeAtEnd(QWidget* dialog, int field, const QString& text)
{
    auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(field));
    ASSERT_NE(entry, nullptr) << "field" << field;
    entry->setFocus();
    entry->end(false);
    for (const char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}

// Rows that other programs wrote with NULLs: what the user leaves empty is
// not written, so a NULL stays NULL instead of becoming 0, 0.00 or ''.
TEST_F(ModifyTest, NullsLeftEmptyStayNull)
{
    using kivtest::Row;
    struct Case {
        const char* what;
        std::string code;
        std::string tuple;
        QStringList shown;
        Row stored; // description, location, stock, price
    };
    const Case cases[] = {
        {"every field NULL",
         "60",
         "(60, NULL, NULL, NULL, NULL)",
         {"", "", "", ""},
         Row{std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"texts NULL",
         "61",
         "(61, NULL, NULL, 4, 2.5)",
         {"", "", "4", "2.50"},
         Row{std::nullopt, std::nullopt, "4", "2.50"}},
        {"numbers NULL",
         "62",
         "(62, 'Washer', 'E5', NULL, NULL)",
         {"Washer", "E5", "", ""},
         Row{"Washer", "E5", std::nullopt, std::nullopt}},
        {"mixed", "63", "(63, NULL, 'F6', 0, NULL)", {"", "F6", "0", ""}, Row{std::nullopt, "F6", "0", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        insert({c.tuple});
        const SeenDialog dialog = modifyUntouched(c.code);
        QStringList shown;
        for (const QString& value : dialog.values)
            shown << value.trimmed();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(rowOf(c.code, "description, location, stock, price"), std::vector<Row>{c.stored});
        EXPECT_EQ(apptest::gridSelection(), apptest::gridRows().size()) << "the row is selected again";
        apptest::expectNothingOpen();
    }
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM kivtest WHERE description = 'Nut' AND price = 0.25"), "1")
        << "other rows untouched";
}

TEST_F(ModifyTest, ANullFieldTypedIntoIsWritten)
{
    insert({"(64, NULL, NULL, NULL, NULL)"});
    selectCode("64");
    modify(
        [](QWidget* dialog) {
            typeAtEnd(dialog, 2, "G7");
            typeAtEnd(dialog, 4, "3.5");
            kivtest::pressButton(dialog, "Aceptar");
        },
        1);
    EXPECT_EQ(rowOf("64", "description, location, stock, price"),
              (std::vector<kivtest::Row>{{std::nullopt, "G7", std::nullopt, "3.50"}}));
}

// Numbers of columns that another program changed to DOUBLE: a stock of 1.5
// would show as 2 in a whole-number entry, a price of 12.345 as 12.35, and
// accepting the dialog would write those back. They are shown empty and
// left alone.
TEST_F(ModifyTest, NumbersTheEntriesCannotShowExactlyAreLeftAlone)
{
    ASSERT_EQ(db_->exec("ALTER TABLE kivtest MODIFY stock DOUBLE, MODIFY price DOUBLE"), 0u);
    insert({"(65, 'Pin', 'H8', 1.5, 12.345)", "(66, 'Cog', 'J9', 7, 12.5)", "(67, 'Rod', 'K0', 1e300, 1e-5)"});
    for (const char* code : {"65", "67"}) {
        SCOPED_TRACE(code);
        const std::vector<kivtest::Row> before = rowOf(code, "stock, price");
        const SeenDialog dialog = modifyUntouched(code);
        ASSERT_EQ(dialog.values.size(), 4);
        EXPECT_EQ(dialog.values[2], "");
        EXPECT_EQ(dialog.values[3], "");
        EXPECT_EQ(rowOf(code, "stock, price"), before);
    }
    EXPECT_EQ(rowOf("65", "stock, price"), (std::vector<kivtest::Row>{{"1.5", "12.345"}}));

    SeenDialog dialog;

    dialog = modifyUntouched("66");
    ASSERT_EQ(dialog.values.size(), 4);
    EXPECT_EQ(dialog.values[2].trimmed(), "7") << "what an entry shows exactly is shown";
    EXPECT_EQ(dialog.values[3].trimmed(), "12.50");
    EXPECT_EQ(rowOf("66", "stock, price"), (std::vector<kivtest::Row>{{"7", "12.5"}}));
}

// A description that the user does not edit is written back byte for byte:
// a leading byte order mark, and bytes that are no UTF-8 at all (a binary
// column of another program's making can hold them).
TEST_F(ModifyTest, TextsLeftAloneComeBackByteForByte)
{
    ASSERT_EQ(db_->exec("ALTER TABLE kivtest MODIFY location VARBINARY(128)"), 0u);
    struct Case {
        const char* what;
        std::string code;
        std::string descriptionHex;
        std::string locationHex;
    };
    const Case cases[] = {
        {"leading byte order mark", "67", "EFBBBF426F6C74", "4131"},
        {"only a byte order mark", "68", "EFBBBF", "4131"},
        {"no UTF-8 in a binary column", "69", "4E7574", "636166E920FFFE20C3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        insert({"(" + c.code + ", X'" + c.descriptionHex + "', X'" + c.locationHex + "', 1, 1)"});
        modifyUntouched(c.code);
        EXPECT_EQ(rowOf(c.code, "HEX(description), HEX(location)"),
                  (std::vector<kivtest::Row>{{c.descriptionHex, c.locationHex}}));
    }
}

// The description holds 32 characters, whatever their width: 31 letters and
// an emoji are stored whole (the emoji used to lose its second half and be
// stored as "?"), and so are 32 emoji; a 33rd character is refused.
TEST_F(ModifyTest, TheDescriptionTakes32CharactersOfAnyWidth)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA9");
    struct Case {
        const char* what;
        QString typed;
        QString stored;
    };
    const Case cases[] = {
        {"31 letters and an emoji", QString(31, QLatin1Char('a')) + emoji, QString(31, QLatin1Char('a')) + emoji},
        {"32 emoji", emoji.repeated(32), emoji.repeated(32)},
        {"a 33rd character refused", emoji.repeated(32) + "b", emoji.repeated(32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::gui::setGridValue("Test", "Grid_1", 2);
        const auto boxes = modify(
            [&](QWidget* dialog) {
                dialog->findChild<QLineEdit*>(QStringLiteral("field1"))->clear();
                typeAtEnd(dialog, 1, c.typed);
                kivtest::pressButton(dialog, "Aceptar");
            },
            1);
        ASSERT_EQ(boxes.size(), 1u);
        apptest::expectDone(boxes[0]);
        EXPECT_EQ(rowOf("42", "HEX(description)"),
                  (std::vector<kivtest::Row>{{c.stored.toUtf8().toHex().toUpper().toStdString()}}));
    }
}

// A stored description already longer than the entry's 32 characters is
// shown whole, and the entry takes no character more than it holds, counted
// as characters: 33 emoji are 33, not 66.
TEST_F(ModifyTest, AStoredTextLongerThanTheEntryTakesNoMoreCharacters)
{
    const std::string emoji33 = QString::fromUtf8("\xF0\x9F\x94\xA9").repeated(33).toUtf8().toStdString();
    insert({"(70, '" + emoji33 + "', 'K1', 1, 1)"});
    selectCode("70");
    QString held;
    modify(
        [&](QWidget* dialog) {
            typeAtEnd(dialog, 1, "b");
            held = dialog->findChild<QLineEdit*>(QStringLiteral("field1"))->text();
            kivtest::pressButton(dialog, "Aceptar");
        },
        1);
    EXPECT_EQ(held.toUtf8().toStdString(), emoji33);
    EXPECT_EQ(rowOf("70", "description"), (std::vector<kivtest::Row>{{emoji33}}));
}

} // namespace
