#include "guikit/grid_model.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kiv::gui {

namespace {

// Large enough that a block of short rows never reaches it, small enough that
// offsets stay far from the 32-bit limit.
constexpr std::size_t kMaxBlockBytes = std::size_t{1} << 30;

} // namespace

GridModel::GridModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(std::move(columns))
{
}

void GridModel::appendRow(const std::vector<std::string_view>& texts)
{
    std::size_t rowBytes = 0;
    for (std::string_view text : texts)
        rowBytes += text.size();
    if (rowBytes > kMaxBlockBytes)
        throw std::length_error("grid row too large");

    if (blocks_.empty() || blocks_.back().rows == kRowsPerBlock
        || blocks_.back().text.size() + rowBytes > kMaxBlockBytes) {
        Block block;
        block.firstRow = stored_;
        block.ends.reserve(static_cast<std::size_t>(kRowsPerBlock) * columns_.size());
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    for (std::string_view text : texts) {
        block.text.append(text);
        block.ends.push_back(static_cast<std::uint32_t>(block.text.size()));
    }
    ++block.rows;
    ++stored_;

    if (!flushQueued_) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                flushQueued_ = false;
                flush();
            },
            Qt::QueuedConnection);
    }
}

void GridModel::flush()
{
    if (stored_ == announced_)
        return;
    beginInsertRows(QModelIndex(), announced_, stored_ - 1);
    announced_ = stored_;
    endInsertRows();
}

void GridModel::clear()
{
    beginResetModel();
    blocks_.clear();
    stored_ = 0;
    announced_ = 0;
    endResetModel();
}

std::string_view GridModel::cellView(int row, int column) const
{
    if (row < 0 || row >= stored_ || column < 0 || column >= columnCount())
        return {};
    // Blocks are in row order; the last block whose first row is not past
    // `row` holds it.
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), row,
                                  [](int r, const Block& block) { return r < block.firstRow; });
    const Block& block = *(after - 1);
    const std::size_t k = static_cast<std::size_t>(row - block.firstRow) * columns_.size()
                          + static_cast<std::size_t>(column);
    const std::uint32_t begin = k == 0 ? 0 : block.ends[k - 1];
    return std::string_view(block.text).substr(begin, block.ends[k] - begin);
}

std::string GridModel::cell(int row, int column) const { return std::string(cellView(row, column)); }

Qt::Alignment GridModel::alignment(int column) const
{
    switch (columns_[static_cast<std::size_t>(column)].align) {
    case Align::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Centre: return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : announced_; }

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount(); }

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= announced_ || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const std::string_view text = cellView(index.row(), index.column());
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::TextAlignmentRole: return static_cast<int>(alignment(index.column()));
    default: return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(columns_[static_cast<std::size_t>(section)].header);
    case Qt::TextAlignmentRole: return static_cast<int>(alignment(section));
    default: return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace kiv::gui
