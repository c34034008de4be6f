// The grid's row storage on its own: texts kept exactly across block
// boundaries, rows announced in one batch, nothing editable.

#include "guikit/grid_model.h"

#include "core/packed_rows.h"
#include "core/row_handover.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTableView>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kiv::gui::Align;
using kiv::gui::GridColumn;
using kiv::gui::GridModel;

std::vector<GridColumn> threeColumns()
{
    return {{"Code", 60, Align::Centre}, {"Name", 100, Align::Left}, {"Price", 80, Align::Right}};
}

// Counts the model's signals that tell a view about new rows.
struct Announcements {
    explicit Announcements(GridModel& model)
    {
        QObject::connect(&model, &GridModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) { ranges.emplace_back(first, last); });
        QObject::connect(&model, &GridModel::modelReset, [this] { ++resets; });
    }
    std::vector<std::pair<int, int>> ranges;
    int resets = 0;
};

// Enough rows of about 20 bytes to fill the first chunks of the storage.
constexpr int kManyRows = 4096;

TEST(GridModelTest, KeepsEveryTextAcrossChunks)
{
    GridModel model(threeColumns());
    const int rows = kManyRows * 2 + 3;
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        // Empty texts and multi-byte UTF-8 sit between ordinary ones.
        model.appendRow({n, i % 3 == 0 ? std::string_view() : std::string_view("señal ✓"), n + ".00"});
    }
    model.flush();
    ASSERT_EQ(model.rowCount(), rows);
    for (int row : {0, 1, kManyRows - 1, kManyRows, kManyRows + 1, rows - 1}) {
        SCOPED_TRACE(row);
        const std::string n = std::to_string(row);
        EXPECT_EQ(model.cell(row, 0), n);
        EXPECT_EQ(model.cell(row, 1), row % 3 == 0 ? "" : "señal ✓");
        EXPECT_EQ(model.cell(row, 2), n + ".00");
        EXPECT_EQ(model.index(row, 1).data().toString(), row % 3 == 0 ? QString() : QString::fromUtf8("señal ✓"));
    }
    EXPECT_EQ(model.cell(rows, 0), "");
    EXPECT_EQ(model.cell(-1, 0), "");
    EXPECT_EQ(model.cell(0, 3), "");
}

TEST(GridModelTest, AnnouncesPendingRowsInOneBatch)
{
    GridModel model(threeColumns());
    Announcements seen(model);
    for (int i = 0; i < 1000; ++i)
        model.appendRow({"1", "a", "2"});
    EXPECT_EQ(model.rowCount(), 0) << "a view sees rows only once they are announced";
    EXPECT_EQ(model.storedRows(), 1000);
    EXPECT_FALSE(model.index(0, 0).isValid());

    QCoreApplication::processEvents(); // the queued flush
    EXPECT_EQ(model.rowCount(), 1000);
    ASSERT_EQ(seen.ranges.size(), 1u);
    EXPECT_EQ(seen.ranges[0], std::make_pair(0, 999));

    model.appendRow({"1", "a", "2"});
    model.appendRow({"1", "a", "2"});
    model.flush();
    model.flush();
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.ranges.size(), 2u) << "nothing left for the queued flush";
    EXPECT_EQ(seen.ranges[1], std::make_pair(1000, 1001));
}

TEST(GridModelTest, ClearDropsStoredAndPendingRowsInOneReset)
{
    GridModel model(threeColumns());
    Announcements seen(model);
    model.appendRow({"1", "a", "2"});
    model.flush();
    model.appendRow({"2", "b", "3"});
    model.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.resets, 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.storedRows(), 0);
    EXPECT_EQ(seen.ranges.size(), 1u) << "the cleared pending row is never announced";

    model.appendRow({"3", "c", "4"});
    model.flush();
    EXPECT_EQ(model.cell(0, 1), "c");
}

TEST(GridModelTest, HeadersAlignmentAndFlags)
{
    GridModel model(threeColumns());
    model.appendRow({"0001", "x", "1.00"});
    model.flush();
    const Qt::Alignment expected[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight};
    const char* headers[] = {"Code", "Name", "Price"};
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const auto cellAlign = Qt::Alignment(model.index(0, column).data(Qt::TextAlignmentRole).toInt());
        const auto headerAlign = Qt::Alignment(model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(cellAlign & Qt::AlignHorizontal_Mask, expected[column]);
        EXPECT_EQ(cellAlign & Qt::AlignVertical_Mask, Qt::AlignVCenter);
        EXPECT_EQ(headerAlign & Qt::AlignHorizontal_Mask, expected[column]);
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
        const Qt::ItemFlags flags = model.flags(model.index(0, column));
        EXPECT_TRUE(flags & Qt::ItemIsSelectable);
        EXPECT_FALSE(flags & Qt::ItemIsEditable);
    }
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(model.columnCount(QModelIndex()), 3);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0) << "a flat table";
}

TEST(GridModelTest, AMillionRowsInOneAnnouncement)
{
    GridModel model(std::vector<GridColumn>(5, GridColumn{"c", 50, Align::Left}));
    Announcements seen(model);
    constexpr int kRows = 1000000;
    char code[16];
    for (int i = 0; i < kRows; ++i) {
        std::snprintf(code, sizeof code, "%07d", i);
        model.appendRow({code, "Item", "Shelf A", "100", "9.99"});
    }
    model.flush();
    ASSERT_EQ(seen.ranges.size(), 1u);
    EXPECT_EQ(seen.ranges[0], std::make_pair(0, kRows - 1));
    EXPECT_EQ(model.cell(kRows - 1, 0), "0999999");
    EXPECT_EQ(model.cell(kRows - 1, 4), "9.99");
    EXPECT_EQ(model.cell(500000, 0), "0500000");
}

// Rows taken over as a work area received them: `count` rows of four fields
// (id, name, NULL or not, and a number), packed as the driver packs them.
kiv::PackedRows receivedRows(int count, int firstId = 0)
{
    kiv::PackedRows rows;
    for (int i = firstId; i < firstId + count; ++i) {
        const std::string id = std::to_string(i);
        const std::string name = "  item " + id + "  ";
        const char* fields[] = {id.c_str(), name.c_str(), i % 3 == 0 ? nullptr : "x", "7"};
        const unsigned long lengths[] = {id.size(), name.size(), 1, 1};
        rows.append(fields, lengths, 4);
    }
    return rows;
}

// A cell format over those rows for three columns: the id zero-filled to six
// digits (written into the spare text), the name without its blanks (a view
// of the row), and "NULL" or the field's text; it counts its calls.
struct CountingFormat {
    int* calls;
    std::string_view operator()(const kiv::StoredRow& row, unsigned column, std::string& spare) const
    {
        ++*calls;
        if (row.count != 4)
            return "wrong field count";
        switch (column) {
        case 0:
            spare.assign(6 - std::min<std::size_t>(6, row.fields[0].size()), '0');
            spare += row.fields[0];
            return spare;
        case 1: {
            std::string_view name = row.fields[1];
            name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
            return name.substr(0, name.find_last_not_of(' ') + 1);
        }
        case 2: return row.nulls[2] ? std::string_view("NULL") : row.fields[2];
        }
        return "no such column";
    }
};

// The texts the taken-over row `id` of receivedRows() shows through CountingFormat.
std::vector<std::string> shownRow(int id)
{
    const std::string digits = std::to_string(id);
    return {std::string(6 - digits.size(), '0') + digits, "item " + digits, id % 3 == 0 ? "NULL" : "x"};
}

::testing::AssertionResult showsRow(const GridModel& model, int row, const std::vector<std::string>& want)
{
    for (int column = 0; column < static_cast<int>(want.size()); ++column) {
        const std::string& text = want[static_cast<std::size_t>(column)];
        if (model.cell(row, column) != text)
            return ::testing::AssertionFailure() << "cell(" << row << ", " << column << ") is \""
                                                 << model.cell(row, column) << "\", not \"" << text << "\"";
        const QString shown = model.index(row, column).data().toString();
        if (shown != QString::fromStdString(text))
            return ::testing::AssertionFailure() << "data(" << row << ", " << column << ") is \"" << shown.toStdString()
                                                 << "\", not \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
}

TEST(GridModelTest, TakenRowsAreFormattedOnlyWhenACellIsRead)
{
    GridModel model(threeColumns());
    Announcements seen(model);
    int calls = 0;
    constexpr int kRows = 200000;
    model.takeRows(receivedRows(kRows), 4, CountingFormat{&calls});

    EXPECT_EQ(calls, 0) << "taking rows over formats none of them";
    EXPECT_EQ(model.rowCount(), kRows) << "taken rows are announced at once";
    EXPECT_EQ(model.storedRows(), kRows);
    ASSERT_EQ(seen.ranges.size(), 1u);
    EXPECT_EQ(seen.ranges[0], std::make_pair(0, kRows - 1));

    for (int row : {0, 1, 2, 3, 99999, kRows - 1}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(showsRow(model, row, shownRow(row)));
    }
    EXPECT_EQ(calls, 6 * 3 * 2) << "one call for each cell read, by cell() and by data()";
    calls = 0;
    EXPECT_EQ(model.index(5, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(calls, 0) << "only a cell's text needs the format";
    EXPECT_EQ(model.cell(kRows, 0), "");
    EXPECT_EQ(model.cell(0, 3), "");
    EXPECT_EQ(calls, 0);

    // Rows without a format would be read as rows of texts.
    EXPECT_THROW(model.takeRows(receivedRows(3), 4, kiv::CellFormat()), std::invalid_argument);
    EXPECT_EQ(model.storedRows(), kRows);
}

TEST(GridModelTest, AViewFormatsThePaintedCellsOnly)
{
    GridModel model(threeColumns());
    int calls = 0;
    constexpr int kRows = 100000;
    model.takeRows(receivedRows(kRows), 4, CountingFormat{&calls});
    QTableView view;
    view.resize(300, 200);
    view.setModel(&model);
    view.show();
    view.grab(); // paints
    EXPECT_GT(calls, 0) << "the first screen was painted from the taken rows";
    EXPECT_LT(calls, 3 * 200) << "no more than a few screens of cells";

    calls = 0;
    view.scrollToBottom();
    view.grab();
    EXPECT_GT(calls, 0);
    EXPECT_LT(calls, 3 * 200) << "jumping to the end formats the last screen only";
    view.setModel(nullptr);
}

// Rows of either kind in one grid, in the order they came: texts, taken
// rows, texts again, and taken rows once more.
TEST(GridModelTest, TakenRowsAndRowsOfTextsFollowEachOther)
{
    GridModel model(threeColumns());
    Announcements seen(model);
    int calls = 0;
    model.appendRow({"t0", "first", "texts"});
    model.appendRow({"t1", "  kept as given  ", ""});
    // The pending rows of texts are announced before the taken ones.
    model.takeRows(receivedRows(3000), 4, CountingFormat{&calls});
    model.appendRow({"t2", "after", "taken"});
    model.takeRows(kiv::PackedRows(), 4, CountingFormat{&calls});
    model.takeRows(receivedRows(5, 70000), 4, CountingFormat{&calls});
    model.appendRow({"t3", "last", "row"});
    model.flush();

    const std::vector<std::pair<int, int>> announced = {{0, 1}, {2, 3001}, {3002, 3002}, {3003, 3007}, {3008, 3008}};
    EXPECT_EQ(seen.ranges, announced);
    std::vector<std::vector<std::string>> expected = {{"t0", "first", "texts"}, {"t1", "  kept as given  ", ""}};
    for (int id = 0; id < 3000; ++id)
        expected.push_back(shownRow(id));
    expected.push_back({"t2", "after", "taken"});
    for (int id = 70000; id < 70005; ++id)
        expected.push_back(shownRow(id));
    expected.push_back({"t3", "last", "row"});
    ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
    // Backwards, from one kind to the other and back.
    for (int row = model.rowCount() - 1; row >= 0; --row)
        ASSERT_TRUE(showsRow(model, row, expected[static_cast<std::size_t>(row)])) << "row " << row;
}

TEST(GridModelTest, ClearDropsTakenRowsAndTheGridStartsAgain)
{
    GridModel model(threeColumns());
    Announcements seen(model);
    int calls = 0;
    model.appendRow({"t0", "a", "b"});
    model.takeRows(receivedRows(10), 4, CountingFormat{&calls});
    ASSERT_TRUE(showsRow(model, 5, shownRow(4)));
    model.clear();
    EXPECT_EQ(seen.resets, 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.storedRows(), 0);
    EXPECT_EQ(model.cell(5, 0), "");

    // Taken rows first this time, after a refresh's clear; the row decoded
    // before the clear is not shown again in place of the new one.
    model.takeRows(receivedRows(10, 500), 4, CountingFormat{&calls});
    EXPECT_TRUE(showsRow(model, 5, shownRow(505)));
    model.appendRow({"t1", "c", "d"});
    model.flush();
    EXPECT_TRUE(showsRow(model, 10, {"t1", "c", "d"}));
}

// `bytes` bytes of valid UTF-8 that begin with `tag` (ASCII): one- to
// four-byte characters in turn, so that some straddle every length boundary;
// an 'x' pads where the next character would not fit.
std::string utf8Text(std::size_t bytes, std::string_view tag, unsigned seed)
{
    static const char* const kPieces[] = {"a", "é", "✓", "😀", "ß", "€", "Z", "𝄞"};
    std::string out(tag.substr(0, bytes));
    out.reserve(bytes);
    for (unsigned k = seed; out.size() < bytes; ++k) {
        std::string_view piece = kPieces[k % 8];
        if (piece.size() > bytes - out.size())
            piece = "x";
        out += piece;
    }
    return out;
}

// cell() gives `want` exactly and, for UTF-8, data() shows the same text.
::testing::AssertionResult holdsText(const GridModel& model, int row, int column, const std::string& want,
                                     bool utf8 = true)
{
    const std::string wrong = kivtest::firstDifference(model.cell(row, column), want);
    if (!wrong.empty())
        return ::testing::AssertionFailure() << "cell(" << row << ", " << column << "): " << wrong;
    if (!utf8)
        return ::testing::AssertionSuccess();
    const QVariant shown = model.index(row, column).data();
    if (!shown.isValid())
        return ::testing::AssertionFailure() << "data(" << row << ", " << column << ") is empty";
    const QByteArray back = shown.toString().toUtf8();
    const std::string wrongShown =
        kivtest::firstDifference(std::string_view(back.constData(), static_cast<std::size_t>(back.size())), want);
    if (!wrongShown.empty())
        return ::testing::AssertionFailure() << "data(" << row << ", " << column << ") against cell(): " << wrongShown;
    return ::testing::AssertionSuccess();
}

void appendRow(GridModel& model, const std::vector<std::string>& texts)
{
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    model.appendRow(views);
}

TEST(GridModelTest, CellLengthsAroundTheLongForm)
{
    // A length takes one byte below 251, three below 64 KiB, then four;
    // chunks start at 64 KiB and a row larger than the chunk gets one of its own.
    const std::size_t kLengths[] = {0, 1, 250, 251, 252, 254, 255, 256, 65535, 65536, 70000};
    GridModel model(threeColumns());
    std::vector<std::vector<std::string>> rows;
    unsigned seed = 0;
    // First, a row larger than the first chunk.
    rows.push_back({"", utf8Text(70000, "first", ++seed), "x"});
    for (const std::size_t length : kLengths) {
        const std::string tag = std::to_string(length);
        rows.push_back({utf8Text(length, "a" + tag, ++seed), "mid", utf8Text(length, "c" + tag, ++seed)});
        rows.push_back({"", utf8Text(length, "b" + tag, ++seed), ""});
    }
    // Larger than the second chunk (128 KiB), then short rows after it.
    rows.push_back({utf8Text(200000, "big", ++seed), "", utf8Text(255, "c", ++seed)});
    rows.push_back({"after", "the", "big row"});

    // Bytes that are not UTF-8, the long-form mark 0xFF and zero bytes among
    // them, right after the length: cell() only.
    std::string raw254(254, '\xFF'), raw255(255, '\0'), raw256(256, '\xFE');
    raw254[1] = '\0';
    raw255[0] = '\xFF';
    raw256[0] = '\0';
    raw256[255] = '\xFF';
    const std::vector<std::string> rawRow = {raw254, raw255, raw256};

    for (const auto& row : rows)
        appendRow(model, row);
    appendRow(model, rawRow);
    model.flush();
    const int rawIndex = static_cast<int>(rows.size());
    ASSERT_EQ(model.rowCount(), rawIndex + 1);

    for (int row = 0; row < rawIndex; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_TRUE(
                holdsText(model, row, column, rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]));
    for (int column = 0; column < 3; ++column)
        EXPECT_TRUE(holdsText(model, rawIndex, column, rawRow[static_cast<std::size_t>(column)], false));
}

TEST(GridModelTest, RowsAcrossChunkBoundaries)
{
    constexpr int kBlock = kManyRows;
    struct Shape {
        const char* name;
        int columns;
        int rows;
        std::function<std::size_t(int row, int column)> length;
    };
    // Big cells among the mixed rows: larger than the first chunk, here and
    // there among them, and larger than the largest chunk.
    const std::map<std::pair<int, int>, std::size_t> bigCell = {
        {{0, 1}, 70000},
        {{kBlock - 1, 2}, 65536},
        {{kBlock, 0}, 255},
        {{12000, 1}, std::size_t{1} << 20},
        {{15000, 0}, std::size_t{9} << 20},
        {{15001, 2}, 70000},
    };
    const std::size_t kMixed[] = {0, 3, 12, 40, 254, 255, 256, 511, 1000, 2, 5, 80};
    const Shape shapes[] = {
        // 16 bytes a row: the 64 KiB first chunk ends on a row's last byte.
        {"16-byte rows", 1, 3 * kBlock + 5, [](int, int) -> std::size_t { return 15; }},
        // 32 bytes a row: the second chunk ends on a row's last byte too.
        {"32-byte rows", 1, 3 * kBlock + 5, [](int, int) -> std::size_t { return 31; }},
        // A first row of 17 bytes, then rows of 16: the first chunk ends with
        // 15 bytes free, one too few for the next row.
        {"one byte short", 1, 2 * kBlock + 5, [](int row, int) -> std::size_t { return row == 0 ? 16 : 15; }},
        // Four empty cells, 4 bytes: many rows in one chunk.
        {"empty rows", 4, 5 * kBlock + 3,
         [](int row, int column) -> std::size_t { return row % 1000 == 999 && column == 3 ? 1 : 0; }},
        // A few hundred bytes a row, long and short forms mixed: chunks of
        // all sizes up to 8 MiB.
        {"mixed rows", 3, 20000,
         [&](int row, int column) -> std::size_t {
             if (const auto big = bigCell.find({row, column}); big != bigCell.end())
                 return big->second;
             return kMixed[static_cast<std::size_t>(row * 3 + column * 5 + row / 7) % std::size(kMixed)];
         }},
    };

    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        GridModel model(
            std::vector<GridColumn>(static_cast<std::size_t>(shape.columns), GridColumn{"c", 50, Align::Left}));
        const auto text = [&](int row, int column) {
            const std::string tag = "r" + std::to_string(row) + "c" + std::to_string(column) + ":";
            return utf8Text(shape.length(row, column), tag, static_cast<unsigned>(row * 7 + column));
        };
        std::vector<std::string> texts(static_cast<std::size_t>(shape.columns));
        for (int row = 0; row < shape.rows; ++row) {
            for (int column = 0; column < shape.columns; ++column)
                texts[static_cast<std::size_t>(column)] = text(row, column);
            appendRow(model, texts);
        }
        ASSERT_EQ(model.storedRows(), shape.rows);
        model.flush();
        ASSERT_EQ(model.rowCount(), shape.rows);

        int failures = 0;
        for (int row = 0; row < shape.rows && failures < 10; ++row)
            for (int column = 0; column < shape.columns; ++column)
                if (!holdsText(model, row, column, text(row, column))) {
                    ADD_FAILURE() << holdsText(model, row, column, text(row, column)).message();
                    ++failures;
                }
        EXPECT_EQ(model.cell(shape.rows, 0), "");
    }
}

TEST(GridModelTest, RefusesARowOverOneGibibyteAndKeepsTheRest)
{
    // 1025 cells that all view the same real mebibyte: 1025 MiB of text,
    // refused on its size before anything is copied.
    constexpr std::size_t kCells = 1025;
    const std::string mebibyte(std::size_t{1} << 20, 'm');
    GridModel model(std::vector<GridColumn>(kCells, GridColumn{"c", 50, Align::Left}));
    const std::vector<std::string_view> small(kCells, "ok");
    model.appendRow(small);

    const std::vector<std::string_view> huge(kCells, mebibyte);
    EXPECT_THROW(model.appendRow(huge), std::length_error);
    EXPECT_EQ(model.storedRows(), 1);

    std::vector<std::string_view> next(kCells, "next");
    model.appendRow(next);
    model.flush();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.cell(0, 0), "ok");
    EXPECT_EQ(model.cell(0, kCells - 1), "ok");
    EXPECT_EQ(model.cell(1, 0), "next");
    EXPECT_EQ(model.cell(1, kCells - 1), "next");
}

} // namespace
