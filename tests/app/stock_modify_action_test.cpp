// Modifying the selected item.

#include "app.h"
#include "app_test_support.h"

#include "kivsql/gui_kit.h"

#include "support/modal.h"

#include <gtest/gtest.h>

#include <mysqld_error.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <functional>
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
                return kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, static_cast<int>(i) + 1);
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

    // Clicks "Modify" on the selected row (the list not reloaded), replaces
    // the texts of the entries given (typed key by key; nothing: left as
    // shown) and accepts; the action must end with "Done!".
    void modifyTyping(const std::vector<std::optional<QString>>& typed)
    {
        const auto boxes = modify(
            [&](QWidget* dialog) {
                for (std::size_t i = 0; i < typed.size(); ++i) {
                    if (!typed[i])
                        continue;
                    auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(i + 1));
                    if (!entry) {
                        ADD_FAILURE() << "no field" << i + 1;
                        continue;
                    }
                    entry->setFocus();
                    entry->selectAll();
                    QTest::keyClick(entry, Qt::Key_Backspace);
                    QTest::keyClicks(entry, *typed[i]);
                }
                kivtest::pressButton(dialog, "Aceptar");
            },
            1);
        ASSERT_EQ(boxes.size(), 1u);
        apptest::expectDone(boxes[0]);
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
        apptest::click(apptest::kStock, "MODIFY");
        return answerer.seen();
    }
};

TEST_F(ModifyTest, EditsTheSelectedRowAndSelectsItAgain)
{
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2);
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

// The server refuses the UPDATE (here a check another program put on the
// table): the box says why and the dialog comes back holding what the user
// typed; corrected, only the fields changed from the listed row are written.
TEST_F(ModifyTest, ARefusedChangeComesBackAsTypedAndIsStoredOnceCorrected)
{
    db_->exec("ALTER TABLE kivtest ADD CONSTRAINT few CHECK (stock < 1000)");
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2);
    apptest::SqlErrorShown error;
    SeenDialog again;
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([](QWidget* dialog) { apptest::fillAndAccept(dialog, {"Big bolt", "A1", "5000", "12.50"}); });
        apptest::thenSqlError(answerer, error);
        answerer.then([&](QWidget* dialog) {
            again = apptest::describeDialog(dialog);
            apptest::fillAndAccept(dialog, {"Big bolt", "A1", "500", "12.50"});
        });
        answerer.thenBox("Aceptar");
        apptest::click(apptest::kStock, "MODIFY");
        EXPECT_EQ(answerer.unexpected(), 0);
        ASSERT_EQ(answerer.seen().size(), 1u);
        apptest::expectDone(answerer.seen()[0]);
    }
    ASSERT_TRUE(error.box);
    apptest::expectSqlError(*error.box);
    EXPECT_EQ(error.number, static_cast<unsigned>(ER_CONSTRAINT_FAILED));
    EXPECT_EQ(again.title, "Modify (0042)");
    EXPECT_EQ(again.values, (QStringList{"Big bolt", "A1", "5000", "12.50"}));
    EXPECT_EQ(rowOf("42", "description, location, stock, price"),
              (std::vector<kivtest::Row>{{"Big bolt", "A1", "500", "12.50"}}));
    EXPECT_EQ(apptest::gridSelection(), 2);
    apptest::expectNothingOpen();
}

TEST_F(ModifyTest, CancelSendsNothing)
{
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 1);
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
    kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 4);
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

// A description that the user does not edit stays byte for byte:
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

// The description holds the 128 characters of its column, whatever their
// width: 127 letters and an emoji are stored whole (the emoji used to lose
// its second half and be stored as "?"), and so are 128 emoji; a 129th
// character is refused.
TEST_F(ModifyTest, TheDescriptionTakesTheCharactersOfItsColumnOfAnyWidth)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA9");
    struct Case {
        const char* what;
        QString typed;
        QString stored;
    };
    const Case cases[] = {
        {"127 letters and an emoji", QString(127, QLatin1Char('a')) + emoji, QString(127, QLatin1Char('a')) + emoji},
        {"128 emoji", emoji.repeated(128), emoji.repeated(128)},
        {"a 129th character refused", emoji.repeated(128) + "b", emoji.repeated(128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::gui::setGridValue(apptest::kStock, apptest::kGrid, 2);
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

// A stored description already longer than the entry's 128 characters
// (another program widened the column) is shown whole, and the entry takes
// no character more than it holds, counted as characters: 129 emoji are 129,
// not 258.
TEST_F(ModifyTest, AStoredTextLongerThanTheEntryTakesNoMoreCharacters)
{
    db_->exec("ALTER TABLE kivtest MODIFY description VARCHAR(200)");
    const std::string emoji129 = QString::fromUtf8("\xF0\x9F\x94\xA9").repeated(129).toUtf8().toStdString();
    insert({"(70, '" + emoji129 + "', 'K1', 1, 1)"});
    selectCode("70");
    QString held;
    modify(
        [&](QWidget* dialog) {
            typeAtEnd(dialog, 1, "b");
            held = dialog->findChild<QLineEdit*>(QStringLiteral("field1"))->text();
            kivtest::pressButton(dialog, "Aceptar");
        },
        1);
    EXPECT_EQ(held.toUtf8().toStdString(), emoji129);
    EXPECT_EQ(rowOf("70", "description"), (std::vector<kivtest::Row>{{emoji129}}));
}

// Another user changes the row after this user's list was loaded and
// before Modify is accepted (presses "Price 10%+" in another copy of the
// program, say). Only the fields this user changed are written, so the other
// user's change to any other field survives, and the list shows it after the
// action; a field retyped as it was shown is no change, by value: a price
// entry gives 10.00 for "10" over the 10.00 shown.
TEST_F(ModifyTest, AnotherUsersChangeToAFieldLeftAloneSurvives)
{
    using kivtest::Row;
    const std::optional<QString> asShown;
    struct Case {
        const char* what;
        std::string otherUser;                     // the SET list the other user's UPDATE runs
        std::vector<std::optional<QString>> typed; // by this user
        Row stored;                                // description, location, stock, price
    };
    const std::string everyField = "description = 'Hex bolt', location = 'Q7', stock = 9, price = 11.00";
    // Each listed as (code, 'Bolt', 'A1', 5, 10.00).
    const Case cases[] = {
        {"price raised, description edited",
         "price = 11.00",
         {"Big bolt", asShown, asShown, asShown},
         {"Big bolt", "A1", "5", "11.00"}},
        {"price raised, description edited, price retyped as 10",
         "price = 11.00",
         {"Big bolt", asShown, asShown, "10"},
         {"Big bolt", "A1", "5", "11.00"}},
        {"texts and stock changed, price edited",
         "description = 'Hex bolt', location = 'Q7', stock = 9",
         {asShown, asShown, asShown, "12.5"},
         {"Hex bolt", "Q7", "9", "12.50"}},
        {"every field changed, nothing edited",
         everyField,
         {asShown, asShown, asShown, asShown},
         {"Hex bolt", "Q7", "9", "11.00"}},
        {"every field changed, every field retyped as shown",
         everyField,
         {"Bolt", "A1", "05", "10.0"},
         {"Hex bolt", "Q7", "9", "11.00"}},
        {"location changed, location edited too: the edit is written",
         "location = 'Q7'",
         {asShown, "R8", asShown, asShown},
         {"Bolt", "R8", "5", "10.00"}},
    };
    int code = 71;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string codeText = std::to_string(code++);
        insert({"(" + codeText + ", 'Bolt', 'A1', 5, 10.00)"});
        selectCode(codeText); // this user's list
        ASSERT_EQ(db_->exec("UPDATE kivtest SET " + c.otherUser + " WHERE code = " + codeText), 0u);
        modifyTyping(c.typed);
        EXPECT_EQ(rowOf(codeText, "description, location, stock, price"), std::vector<Row>{c.stored});
        const int selected = apptest::gridSelection();
        ASSERT_GT(selected, 0);
        const apptest::GridRows rows = apptest::gridRows();
        const Row listed(rows[static_cast<std::size_t>(selected) - 1].begin(),
                         rows[static_cast<std::size_t>(selected) - 1].end());
        EXPECT_EQ(listed, (Row{"00" + codeText, c.stored[0], c.stored[1], c.stored[2], c.stored[3]}))
            << "the list shows the row as stored, selected again";
        apptest::expectNothingOpen();
    }
}

// A description of over a million characters, written by another program
// into a MEDIUMTEXT column: no line entry holds it (at most 32,767 UTF-16
// units), and whatever part an entry held would be stored in its place. It
// is shown from its beginning in an entry that takes no edit, a note says
// why, and it is never written: every way a user may try leaves it byte for
// byte, and another field changed beside it is written alone.
TEST_F(ModifyTest, ADescriptionTooLongForAnEntryIsShownButNeverStoredCut)
{
    ASSERT_EQ(db_->exec("ALTER TABLE kivtest MODIFY description MEDIUMTEXT"), 0u);
    // 2 + 5 * 209715 + 3 = 1,048,580 characters, in 32,767 UTF-16 units the
    // last of which is the first half of an emoji: the entry must stop before.
    ASSERT_EQ(db_->exec("INSERT INTO kivtest (code, description, location, stock, price) VALUES (80, "
                        "CONCAT('Zz', REPEAT(_utf8mb4 X'616263C3B1F09F94A9', 209715), 'end'), 'L1', 4, 2.00)"),
              0u);
    const std::string stored = "SHA2(description, 256), CHAR_LENGTH(description), LENGTH(description)";

    using Attempt = std::function<void(QLineEdit*)>;
    struct Case {
        const char* what;
        Attempt attempt;  // on the description's entry
        QString location; // typed into the location; empty: left as shown
        std::string locationStored;
        bool otherUser = false; // changes the description's end after the list
    };
    const Case cases[] = {
        {"accepted as shown", [](QLineEdit*) {}, "", "L1"},
        {"typed at its end",
         [](QLineEdit* entry) {
             entry->setFocus();
             entry->end(false);
             QTest::keyClicks(entry, " more");
         },
         "", "L1"},
        {"its first letter corrected",
         [](QLineEdit* entry) {
             entry->setFocus();
             entry->home(false);
             QTest::keyClick(entry, Qt::Key_Delete);
             QTest::keyClicks(entry, "Y");
         },
         "", "L1"},
        {"all of it replaced by typing",
         [](QLineEdit* entry) {
             entry->setFocus();
             entry->selectAll();
             QTest::keyClick(entry, Qt::Key_Backspace);
             QTest::keyClicks(entry, "short");
         },
         "", "L1"},
        {"another field changed", [](QLineEdit*) {}, "Q7", "Q7"},
        // Left out of the UPDATE, not written back whole: what another user
        // stored meanwhile stays.
        {"another field changed, the description changed meanwhile", [](QLineEdit*) {}, "Q8", "Q8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectCode("80");
        if (c.otherUser) {
            ASSERT_EQ(
                db_->exec("UPDATE kivtest SET description = CONCAT(LEFT(description, CHAR_LENGTH(description) - 3), "
                          "'END') WHERE code = 80"),
                0u);
        }
        const std::vector<kivtest::Row> expected = rowOf("80", stored);
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(expected[0][1], "1048580");
        QString shownBefore, shownAfter, note;
        bool readOnly = false;
        const auto boxes = modify(
            [&](QWidget* dialog) {
                auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("field1"));
                auto* location = dialog->findChild<QLineEdit*>(QStringLiteral("field2"));
                if (!entry || !location) {
                    ADD_FAILURE() << "no description or location entry";
                    dialog->close();
                    return;
                }
                readOnly = entry->isReadOnly();
                shownBefore = entry->text();
                c.attempt(entry);
                shownAfter = entry->text();
                if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("note")))
                    note = label->isVisible() ? label->text() : QString();
                if (!c.location.isEmpty()) {
                    location->setFocus();
                    location->selectAll();
                    QTest::keyClicks(location, c.location);
                }
                kivtest::pressButton(dialog, "Aceptar");
            },
            1);
        ASSERT_EQ(boxes.size(), 1u);
        apptest::expectDone(boxes[0]);
        EXPECT_TRUE(readOnly) << "the description cannot be edited";
        EXPECT_EQ(shownAfter, shownBefore);
        // Its beginning, as much as an entry holds, ending on a whole
        // character: Zz, then abcñ and an emoji of two units, again and again.
        EXPECT_EQ(shownBefore.size(), 32766);
        EXPECT_TRUE(shownBefore.startsWith(QString::fromUtf8("Zzabc\u00f1\U0001F529abc")));
        EXPECT_TRUE(shownBefore.endsWith(QString::fromUtf8("\U0001F529abc\u00f1")));
        EXPECT_EQ(note, QString::fromUtf8("Description: texto demasiado largo para editarlo aqu\u00ed; se conserva "
                                          "tal como est\u00e1."));
        EXPECT_EQ(rowOf("80", stored), expected) << "the description byte for byte";
        EXPECT_EQ(rowOf("80", "location, stock, price"), (std::vector<kivtest::Row>{{c.locationStored, "4", "2.00"}}));
        apptest::expectNothingOpen();
    }
}

} // namespace
