#include "guikit/grid_model.h"

#include "core/text_table.h"
#include "guikit/grid_sort.h"
#include "guikit/qt_text.h"
#include "guikit/text_fold.h"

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
    if (sortColumn_ >= 0)
        applySort();
}

void GridModel::flush()
{
    if (stored_ == announced_)
        return;
    beginInsertRows(QModelIndex(), announced_, stored_ - 1);
    announced_ = stored_;
    endInsertRows();
    if (sortColumn_ >= 0)
        applySort();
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
    // The sort stays for the rows to come; the order of the rows gone goes.
    order_.clear();
    order_.shrink_to_fit();
    endResetModel();
}

ColumnKind GridModel::columnKind(int column) const
{
    if (column < 0 || column >= columnCount())
        return ColumnKind::Text;
    return columns_[static_cast<std::size_t>(column)].kind;
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    sortColumn_ = column >= 0 && column < columnCount() ? column : -1;
    sortOrder_ = order;
    applySort();
}

void GridModel::applySort()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        rows.push_back(storedRow(index.row()));

    if (sortColumn_ < 0) {
        order_.clear();
        order_.shrink_to_fit();
    } else {
        const int column = sortColumn_;
        sortRows(order_, static_cast<std::uint32_t>(announced_), columnKind(column), sortOrder_ == Qt::DescendingOrder,
                 [this, column](std::uint32_t row) { return cellView(static_cast<int>(row), column); });
    }

    // A view keeps a few persistent indexes (its selection, its current
    // row): each is found in the new order on its own, unless there are
    // many, which a map back from stored rows serves at once.
    std::vector<std::uint32_t> shownAt;
    if (before.size() > 16 && !order_.empty()) {
        shownAt.resize(order_.size());
        for (std::size_t view = 0; view < order_.size(); ++view)
            shownAt[order_[view]] = static_cast<std::uint32_t>(view);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = rows[static_cast<std::size_t>(i)];
        int view = row;
        if (row < 0)
            view = -1;
        else if (!shownAt.empty() && row < static_cast<int>(shownAt.size()))
            view = static_cast<int>(shownAt[static_cast<std::size_t>(row)]);
        else
            view = viewRow(row);
        after.push_back(view < 0 ? QModelIndex() : index(view, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int GridModel::storedRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= announced_)
        return -1;
    return static_cast<std::size_t>(viewRow) < order_.size()
               ? static_cast<int>(order_[static_cast<std::size_t>(viewRow)])
               : viewRow;
}

int GridModel::viewRow(int row) const
{
    if (row < 0 || row >= announced_)
        return -1;
    if (static_cast<std::size_t>(row) >= order_.size())
        return row;
    const auto at = std::find(order_.begin(), order_.end(), static_cast<std::uint32_t>(row));
    return static_cast<int>(at - order_.begin());
}

bool GridModel::startsWith(std::string_view cell, std::string_view typed, ColumnKind kind) const
{
    const auto begins = [&](std::string_view text) {
        folded_.resize(typed.size());
        const std::size_t size = foldedPart(text, 0, folded_.data(), typed.size());
        return size == typed.size() && std::string_view(folded_.data(), size) == typed;
    };
    if (begins(cell))
        return true;
    if (kind != ColumnKind::Number)
        return false;
    // 0012 is 12 to someone typing a number.
    const std::size_t digits = cell.find_first_not_of(' ');
    if (digits == std::string_view::npos || cell[digits] != '0')
        return false;
    const std::size_t significant = cell.find_first_not_of('0', digits);
    return significant != std::string_view::npos && begins(cell.substr(significant));
}

int GridModel::firstStartingWith(int column, std::string_view typed) const
{
    if (column < 0 || column >= columnCount() || announced_ == 0)
        return -1;
    const ColumnKind kind = columnKind(column);
    if (column == sortColumn_ && kind == ColumnKind::Text) {
        // The rows that begin with the text stand together in a column
        // sorted by its folded texts: the first of them is where the texts
        // cut to its length stop being less (more, descending) than it.
        const auto cut = [&](int view) {
            const std::string_view cell = cellView(storedRow(view), column);
            folded_.resize(typed.size());
            const std::size_t size = foldedPart(cell, 0, folded_.data(), typed.size());
            return std::string_view(folded_.data(), size).compare(typed);
        };
        const bool descending = sortOrder_ == Qt::DescendingOrder;
        int low = 0;
        int high = announced_;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            const int compared = cut(middle);
            if (descending ? compared > 0 : compared < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low < announced_ && cut(low) == 0 ? low : -1;
    }
    for (int view = 0; view < announced_; ++view)
        if (startsWith(cellView(storedRow(view), column), typed, kind))
            return view;
    return -1;
}

std::size_t GridModel::markContaining(std::string_view typed, const std::vector<int>& columns,
                                      std::vector<bool>& marks) const
{
    marks.assign(static_cast<std::size_t>(announced_), false);
    std::size_t count = 0;
    for (int row = 0; row < announced_; ++row) {
        for (const int column : columns) {
            folded_.clear();
            appendFolded(cellView(row, column), folded_);
            if (folded_.find(typed) != std::string::npos) {
                marks[static_cast<std::size_t>(row)] = true;
                ++count;
                break;
            }
        }
    }
    return count;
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
    case Qt::DisplayRole: return qText(cellView(storedRow(index.row()), index.column()));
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
