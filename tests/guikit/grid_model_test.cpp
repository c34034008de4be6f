// The grid's row storage on its own: texts kept exactly across block
// boundaries, rows announced in one batch, nothing editable.

#include "guikit/grid_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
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

TEST(GridModelTest, KeepsEveryTextAcrossBlocks)
{
    GridModel model(threeColumns());
    const int rows = GridModel::kRowsPerBlock * 2 + 3;
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        // Empty texts and multi-byte UTF-8 sit between ordinary ones.
        model.appendRow({n, i % 3 == 0 ? std::string_view() : std::string_view("señal ✓"), n + ".00"});
    }
    model.flush();
    ASSERT_EQ(model.rowCount(), rows);
    for (int row :
         {0, 1, GridModel::kRowsPerBlock - 1, GridModel::kRowsPerBlock, GridModel::kRowsPerBlock + 1, rows - 1}) {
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

} // namespace
