#include "guikit/grid_model.h"

#include "core/text_table.h"
#include "guikit/qt_text.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kiv::gui {

GridModel::GridModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{}

void GridModel::appendRow(std::initializer_list<std::string_view> texts) { appendRow(texts.begin(), texts.size()); }

void GridModel::appendRow(const std::vector<std::string_view>& texts) { appendRow(texts.data(), texts.size()); }

void GridModel::appendRow(const std::string_view* texts, std::size_t count)
{
    if (runs_.empty() || runs_.back().format) {
        Run run;
        run.firstRow = stored_;
        run.fieldCount = static_cast<unsigned>(count);
        runs_.push_back(std::move(run));
    }
    try {
        runs_.back().rows.append(texts, count);
    } catch (...) {
        // An empty run would be found for the row that follows it.
        if (runs_.back().rows.empty())
            runs_.pop_back();
        throw;
    }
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

void GridModel::takeRows(PackedRows rows, unsigned fieldCount, CellFormat format)
{
    // Without a format the run would be taken for rows of texts.
    if (!format)
        throw std::invalid_argument(text(TextId::GridWithoutFormat));
    if (rows.empty())
        return;
    if (rows.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - stored_))
        throw std::length_error(text(TextId::GridTooManyRows));
    flush();
    const int count = static_cast<int>(rows.size());
    beginInsertRows(QModelIndex(), stored_, stored_ + count - 1);
    Run run;
    run.rows = std::move(rows);
    run.firstRow = stored_;
    run.fieldCount = fieldCount;
    run.format = std::move(format);
    runs_.push_back(std::move(run));
    stored_ += count;
    announced_ = stored_;
    endInsertRows();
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
    // The memory goes back to the system when the grid is emptied, the
    // rows taken over from a work area's included.
    runs_.clear();
    runs_.shrink_to_fit();
    stored_ = 0;
    announced_ = 0;
    decodedRow_ = -1;
    endResetModel();
}

const GridModel::Run& GridModel::runOf(int row) const
{
    // The last run that starts at or before the row; runs are never empty.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), row,
                                        [](int wanted, const Run& run) { return wanted < run.firstRow; });
    return *(after - 1);
}

std::string_view GridModel::cellView(int row, int column) const
{
    if (row < 0 || row >= stored_ || column < 0 || column >= columnCount())
        return {};
    const Run& run = runOf(row);
    const auto index = static_cast<std::size_t>(row - run.firstRow);
    if (!run.format)
        return run.rows.field(index, static_cast<unsigned>(column));
    if (decodedRow_ != row) {
        if (fields_.size() < run.fieldCount) {
            fields_.resize(run.fieldCount);
            nulls_ = std::make_unique<bool[]>(run.fieldCount);
        }
        run.rows.decode(index, chunkHint_, fields_.data(), nulls_.get(), run.fieldCount);
        decodedRow_ = row;
    }
    return run.format(StoredRow{fields_.data(), nulls_.get(), run.fieldCount}, static_cast<unsigned>(column), spare_);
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
    case Qt::DisplayRole: return qText(cellView(index.row(), index.column()));
    case Qt::TextAlignmentRole: return static_cast<int>(alignment(index.column()));
    default: return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: return qText(columns_[static_cast<std::size_t>(section)].header);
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
