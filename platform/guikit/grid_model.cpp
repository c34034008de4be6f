#include "guikit/grid_model.h"

#include "guikit/qt_text.h"

#include <QMetaObject>

namespace kiv::gui {

GridModel::GridModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{}

void GridModel::appendRow(std::initializer_list<std::string_view> texts) { appendRow(texts.begin(), texts.size()); }

void GridModel::appendRow(const std::vector<std::string_view>& texts) { appendRow(texts.data(), texts.size()); }

void GridModel::appendRow(const std::string_view* texts, std::size_t count)
{
    rows_.append(texts, count);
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
    // The memory goes back to the system when the grid is emptied.
    rows_.clear();
    stored_ = 0;
    announced_ = 0;
    endResetModel();
}

std::string_view GridModel::cellView(int row, int column) const
{
    if (row < 0 || row >= stored_ || column < 0 || column >= columnCount())
        return {};
    return rows_.field(static_cast<std::size_t>(row), static_cast<unsigned>(column));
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
