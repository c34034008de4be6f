// A grid's rows sorted by a column: the order shown, the rows' own numbers
// kept, the view's selection carried along, and the searches that work in
// the order shown (the type-ahead's and the find line's).

#include "guikit/grid_model.h"
#include "guikit/text_fold.h"

#include "core/packed_rows.h"
#include "core/row_handover.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <cctype>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kiv::gui::Align;
using kiv::gui::ColumnKind;
using kiv::gui::folded;
using kiv::gui::GridColumn;
using kiv::gui::GridModel;

using Field = std::optional<std::string>;
using Rows = std::vector<std::vector<Field>>;

// Columns of either kind, as a program would declare them.
std::vector<GridColumn> columnsOf(std::initializer_list<ColumnKind> kinds)
{
    std::vector<GridColumn> columns;
    for (const ColumnKind kind : kinds)
        columns.push_back({"c", 50, kind == ColumnKind::Number ? Align::Right : Align::Left, kind});
    return columns;
}

// The rows taken over as a work area received them, NULLs included, with a
// format that shows each field as it is and a NULL as a view without data.
void takeRows(GridModel& model, const Rows& rows)
{
    kiv::PackedRows packed;
    const auto width = static_cast<unsigned>(rows.front().size());
    for (const auto& row : rows) {
        std::vector<const char*> fields;
        std::vector<unsigned long> lengths;
        for (const Field& field : row) {
            fields.push_back(field ? field->c_str() : nullptr);
            lengths.push_back(field ? field->size() : 0);
        }
        packed.append(fields.data(), lengths.data(), width);
    }
    model.takeRows(std::move(packed), width,
                   [](const kiv::StoredRow& row, unsigned column, std::string&) -> std::string_view {
                       return row.nulls[column] ? std::string_view() : row.fields[column];
                   });
}

// The stored rows in the order the view shows them.
std::vector<int> shownOrder(const GridModel& model)
{
    std::vector<int> order;
    for (int view = 0; view < model.rowCount(); ++view)
        order.push_back(model.storedRow(view));
    return order;
}

TEST(GridSortTest, EachColumnBothWaysWithNullsFirstAndTiesInStoredOrder)
{
    // Code and quantity hold numbers, the name texts; a NULL, an empty cell,
    // a text in a number column, and ties that differ in case, accents or
    // the way the number is written.
    const Rows rows = {
        {"0003", "Tuerca", "10"},         // 0
        {"0001", std::nullopt, "5"},      // 1
        {"0010", "écrou", std::nullopt},  // 2
        {"0002", "", "10"},               // 3
        {"0007", "ECROU", "2.5"},         // 4
        {std::nullopt, "Arandela", "-1"}, // 5
        {"0004", "tornillo", "10.00"},    // 6
        {"0005", "Tornillo", "abc"},      // 7
        {"0006", "Ñandú", ""},            // 8
    };
    struct Case {
        int column;
        Qt::SortOrder order;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {0, Qt::AscendingOrder, {5, 1, 3, 0, 6, 7, 8, 4, 2}},  {0, Qt::DescendingOrder, {2, 4, 8, 7, 6, 0, 3, 1, 5}},
        {1, Qt::AscendingOrder, {1, 3, 5, 2, 4, 8, 6, 7, 0}},  {1, Qt::DescendingOrder, {0, 6, 7, 8, 2, 4, 5, 3, 1}},
        {2, Qt::AscendingOrder, {2, 8, 7, 5, 4, 1, 0, 3, 6}},  {2, Qt::DescendingOrder, {0, 3, 6, 1, 4, 5, 7, 8, 2}},
        {-1, Qt::AscendingOrder, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    GridModel model(columnsOf({ColumnKind::Number, ColumnKind::Text, ColumnKind::Number}));
    takeRows(model, rows);
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + (c.order == Qt::AscendingOrder ? " up" : " down"));
        model.sort(c.column, c.order);
        EXPECT_EQ(model.sortColumn(), c.column);
        EXPECT_EQ(shownOrder(model), c.shown);
        for (int view = 0; view < model.rowCount(); ++view) {
            const int stored = c.shown[static_cast<std::size_t>(view)];
            EXPECT_EQ(model.viewRow(stored), view);
            const Field& name = rows[static_cast<std::size_t>(stored)][1];
            EXPECT_EQ(model.index(view, 1).data().toString().toStdString(), name.value_or(""));
            // The rows keep their numbers: cell() counts in stored order.
            EXPECT_EQ(model.cell(stored, 1), name.value_or(""));
        }
    }
}

TEST(GridSortTest, NumbersOrderByTheirDigitsWhereADoubleCannotTellThemApart)
{
    // Neighbours past 2^53, the largest BIGINT UNSIGNED values, and a
    // DECIMAL(16,2) whose two values share one double.
    const std::vector<std::string> texts = {
        "9007199254740993",
        "18446744073709551615",
        "0.10",
        "99999999999999.99",
        "9007199254740992",
        "18446744073709551614",
        "0.1",
        "-0",
        "99999999999999.98",
        "1000",
        "0",
        "1e3",
        "-12345678901234567.5",
        "-12345678901234567.4",
    };
    Rows rows;
    for (const std::string& text : texts)
        rows.push_back({text});
    GridModel model(columnsOf({ColumnKind::Number}));
    takeRows(model, rows);

    // Equal values tie (0.1 and 0.10, -0 and 0, 1000 and 1e3) and keep their order.
    const std::vector<int> ascending = {12, 13, 7, 10, 2, 6, 9, 11, 8, 3, 4, 0, 5, 1};
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(shownOrder(model), ascending);
    const std::vector<int> descending = {1, 5, 0, 4, 3, 8, 9, 11, 2, 6, 7, 10, 13, 12};
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(shownOrder(model), descending);

    // Many rows of values that one double stands for, one of them written
    // two ways: by value, ties in stored order.
    const std::vector<std::string> near = {"18446744073709551615", "18446744073709551614", "18446744073709551614.00",
                                           "18446744073709551613.5"};
    const std::vector<int> rankOf = {2, 1, 1, 0};
    Rows many;
    for (int i = 0; i < 2000; ++i)
        many.push_back({near[static_cast<std::size_t>(i * 7 % 4)]});
    GridModel big(columnsOf({ColumnKind::Number}));
    takeRows(big, many);
    std::vector<int> expected(many.size());
    std::iota(expected.begin(), expected.end(), 0);
    const auto rank = [&](int row) { return rankOf[static_cast<std::size_t>(row * 7 % 4)]; };
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return rank(a) < rank(b); });
    big.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(shownOrder(big), expected);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return rank(a) > rank(b); });
    big.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(shownOrder(big), expected);
}

// Texts in a shuffled order against a plain stable sort of their folded
// forms, in each of the ways the sort takes: a column of a few thousand
// different texts (each row the number of its text), one of many texts
// whose first 8 bytes tie in small groups (the rest of those texts in one
// buffer), and one of many texts that begin alike (the next 8 bytes, and
// so on).
TEST(GridSortTest, TextsOrderByTheirFoldedFormsWhateverTheirNumber)
{
    const char* const words[] = {"Tornillo", "TORNILLO", "tornillo", "Tuerca", "tuércas", "Arandela", "árbol",
                                 "Ñandú",    "nandu",    "Bisagra",  "Cable",  "cable",   "Zócalo",   "Écrou",
                                 "ecrou",    "10 mm",    "9 mm",     "M4x20",  "m4x20",   " ",        ""};
    struct Case {
        const char* name;
        int rows;
        std::function<std::string(std::mt19937&)> text;
    };
    const auto word = [&](std::mt19937& random) { return std::string(words[random() % std::size(words)]); };
    const Case cases[] = {
        {"a few different texts", 20000, [&](std::mt19937& random) { return word(random) + " " + word(random); }},
        {"ties of a few rows", 120000,
         [&](std::mt19937& random) {
             return word(random) + word(random) + " " + word(random) + " " + std::to_string(random() % 100000);
         }},
        {"texts that begin alike", 60000,
         [&](std::mt19937& random) {
             return "Tornillo hexagonal de cabeza redonda, acero " + word(random) + word(random)
                    + std::to_string(random() % 20000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        Rows rows;
        std::vector<std::string> keys;
        for (int i = 0; i < c.rows; ++i) {
            const std::string text = c.text(random);
            keys.push_back(folded(text));
            rows.push_back({text});
        }
        GridModel model(columnsOf({ColumnKind::Text}));
        takeRows(model, rows);

        std::vector<int> expected(keys.size());
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        model.sort(0, Qt::AscendingOrder);
        EXPECT_EQ(shownOrder(model), expected);

        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return keys[a] > keys[b]; });
        model.sort(0, Qt::DescendingOrder);
        EXPECT_EQ(shownOrder(model), expected);
    }
}

// Many numbers, ties among them, against a plain stable sort of their values.
TEST(GridSortTest, ManyNumbersOrderByValueWithTiesInStoredOrder)
{
    std::mt19937 random(11);
    Rows rows;
    std::vector<double> values;
    for (int i = 0; i < 50000; ++i) {
        // Whole numbers and cents, some negative, many repeated, written in
        // more than one way.
        const long cents = static_cast<long>(random() % 20000) - 2000;
        const double value = static_cast<double>(cents) / (i % 3 == 0 ? 1 : 100);
        std::string text = i % 3 == 0 ? std::to_string(cents) : std::to_string(value);
        if (i % 7 == 0 && text[0] != '-')
            text = "00" + text;
        values.push_back(std::stod(text));
        rows.push_back({text});
    }
    GridModel model(columnsOf({ColumnKind::Number}));
    takeRows(model, rows);
    std::vector<int> expected(values.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return values[a] < values[b]; });
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(shownOrder(model), expected);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return values[a] > values[b]; });
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(shownOrder(model), expected);
}

// A view over the model: its selection and current row follow their row
// through a sort, through rows added to a sorted grid, and a sort stays for
// the rows of the next refresh.
TEST(GridSortTest, TheSelectionFollowsItsRowAndTheSortStaysForNewRows)
{
    GridModel model(columnsOf({ColumnKind::Number, ColumnKind::Text}));
    QTableView view;
    view.setModel(&model);
    for (const char* name : {"delta", "Alfa", "charlie", "Bravo"})
        model.appendRow({std::to_string(model.storedRows() + 1), name});
    model.flush();
    const auto selectStored = [&](int stored) {
        view.selectionModel()->setCurrentIndex(model.index(model.viewRow(stored), 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    const auto selectedStored = [&] {
        const QModelIndexList rows = view.selectionModel()->selectedRows();
        return rows.size() == 1 ? model.storedRow(rows.first().row()) : -1;
    };
    selectStored(2); // charlie
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(shownOrder(model), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_EQ(selectedStored(), 2);
    EXPECT_EQ(model.storedRow(view.currentIndex().row()), 2);
    EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 2) << "the whole row";

    // Rows added later are sorted in as they are announced.
    model.appendRow({"5", "ALFA"});
    model.appendRow({"6", "echo"});
    model.flush();
    EXPECT_EQ(shownOrder(model), (std::vector<int>{1, 4, 3, 2, 0, 5}));
    EXPECT_EQ(selectedStored(), 2);

    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(shownOrder(model), (std::vector<int>{5, 0, 2, 3, 1, 4}));
    EXPECT_EQ(selectedStored(), 2);

    // A refresh: everything goes, the sort stays for the rows taken next.
    model.clear();
    EXPECT_EQ(model.sortColumn(), 1);
    takeRows(model, {{"1", "b"}, {"2", "c"}, {"3", "a"}});
    EXPECT_EQ(shownOrder(model), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(selectedStored(), -1);
    view.setModel(nullptr);
}

// The type-ahead's search, by halves in the column sorted by (texts, and
// numbers by the ranges of values that begin so) and row by row elsewhere,
// against the first row in the order shown that a plain look at every row
// finds. In a column of numbers leading zeros count on neither side.
TEST(GridSortTest, TheFirstRowBeginningWithATypedText)
{
    const std::vector<Field> names = {"Tornillo Ñandú", "tuerca",         "ÉCROU",  "ecrou",  std::nullopt,
                                      "arandela",       "Tornillo allen", "écrous", "Zapata", "tor"};
    const std::vector<Field> codes = {"0012",       "0007", "0120", "1200", "0001",
                                      std::nullopt, "0013", "12",   "0002", "0130"};
    const std::vector<Field> prices = {"12.50",      "0.35",  "120.00", "1.20", "",
                                       std::nullopt, "12.05", "n/a",    "0.00", "1250.00"};
    GridModel model(columnsOf({ColumnKind::Number, ColumnKind::Text, ColumnKind::Number}));
    Rows rows;
    for (std::size_t i = 0; i < names.size(); ++i)
        rows.push_back({codes[i], names[i], prices[i]});
    takeRows(model, rows);

    const auto withoutZeros = [](std::string text) {
        while (text.size() > 1 && text[0] == '0' && std::isdigit(static_cast<unsigned char>(text[1])))
            text.erase(0, 1);
        return text;
    };
    const auto firstByLooking = [&](int column, std::string typed) {
        const bool numbers = column != 1;
        if (numbers)
            typed = withoutZeros(typed);
        for (int view = 0; view < model.rowCount(); ++view) {
            const std::string cell = model.cell(model.storedRow(view), column);
            if (folded(numbers ? withoutZeros(cell) : cell).starts_with(typed))
                return view;
        }
        return -1;
    };
    const std::vector<std::string> typedTexts = {
        "t",    "tor",   "torn", "tornillo n", "tornillo ñ", "ecrou", "ÉCROUS", "e",  "z", "zz",
        "a",    "1",     "12",   "120",        "0",          "00",    "0012",   "13", "3", "12.",
        "12.5", "12.05", "1.2",  "0.3",        "0.",         "n",     "n/a",    "9",  ""};
    for (const int column : {0, 1, 2}) {
        for (const int sortColumn : {-1, 0, 1, 2}) {
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                model.sort(sortColumn, order);
                for (const std::string& typed : typedTexts) {
                    SCOPED_TRACE("column " + std::to_string(column) + " sorted by " + std::to_string(sortColumn)
                                 + (order == Qt::AscendingOrder ? " up" : " down") + ", typed \"" + typed + "\"");
                    const std::string key = folded(typed);
                    EXPECT_EQ(model.firstStartingWith(column, key), firstByLooking(column, key));
                }
            }
        }
    }
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(model.storedRow(model.firstStartingWith(1, folded("ÉCRO"))), 2) << "ÉCROU and ecrou tie: stored order";
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.storedRow(model.firstStartingWith(0, "12")), 0) << "0012 before 12, 0120 and 1200";
    EXPECT_EQ(model.storedRow(model.firstStartingWith(0, "0012")), 0);
    model.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(model.storedRow(model.firstStartingWith(2, "12")), 9) << "1250.00 first going down";
}

TEST(GridSortTest, RowsHoldingATextInTheColumnsLookedIn)
{
    GridModel model(columnsOf({ColumnKind::Number, ColumnKind::Text, ColumnKind::Text}));
    takeRows(model, {
                        {"1", "Tornillo Ñandú", "Nave 1"},
                        {"2", "ÉCROU", std::nullopt},
                        {"3", std::nullopt, "Estante de ecrous"},
                        {"4", "nandu", "Nave 2"},
                        {"12", "Tuerca", "Pasillo 12"},
                    });
    struct Case {
        const char* typed;
        std::vector<int> columns;
        std::vector<bool> marks;
    };
    const Case cases[] = {
        {"ecrou", {1, 2}, {false, true, true, false, false}}, {"ÑANDU", {1, 2}, {true, false, false, true, false}},
        {"nandú", {1}, {true, false, false, true, false}},    {"nave", {1}, {false, false, false, false, false}},
        {"12", {1, 2}, {false, false, false, false, true}},   {"12", {0}, {false, false, false, false, true}},
        {"e 1", {2}, {true, false, false, false, false}},     {"xyz", {0, 1, 2}, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<bool> marks;
        const std::size_t count = model.markContaining(folded(c.typed), c.columns, marks);
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(count, static_cast<std::size_t>(std::count(c.marks.begin(), c.marks.end(), true)));
    }
}

} // namespace
