#include "guikit/grid_model.h"

#include "core/text_table.h"
#include "guikit/grid_sort.h"
#include "guikit/qt_text.h"
#include "guikit/text_fold.h"

#include <QMetaObject>

#include <algorithm>
#include <charconv>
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
    column = column >= 0 && column < columnCount() ? column : -1;
    // A view asks again for the sort it has (QTableView::sortByColumn
    // sorts once through the header's signal and once itself): the rows are
    // in that order already unless rows came since.
    const bool sorted = column == sortColumn_ && (column < 0 || order == sortOrder_)
                        && (column < 0 || order_.size() == static_cast<std::size_t>(announced_));
    sortColumn_ = column;
    sortOrder_ = order;
    if (!sorted)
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

namespace {

// A number's text as the type-ahead reads it: blanks before it and zeros
// before another digit left out ("0012" is "12", "0" stays "0").
std::string_view withoutLeadingZeros(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    while (text.size() > 1 && text[0] == '0' && text[1] >= '0' && text[1] <= '9')
        text.remove_prefix(1);
    return text;
}

// The values whose text begins with the typed digits, as ranges [low, high)
// of values, the smallest first: "12" is 12 to 13, 120 to 130, 1200 to
// 1300...; "0" is 0 to 1, "12.5" 12.5 to 12.6. Nothing for another text.
std::vector<std::pair<double, double>> numbersBeginningWith(std::string_view typed)
{
    const std::size_t point = typed.find('.');
    const std::string_view whole = typed.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : typed.substr(point + 1);
    const auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || whole.size() > 18 || fraction.size() > 15 || !digits(whole) || !digits(fraction))
        return {};
    double low = 0;
    std::from_chars(typed.data(), typed.data() + typed.size(), low);
    double step = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i)
        step /= 10;
    std::vector<std::pair<double, double>> ranges{{low, low + step}};
    // Past the typed digits, whole numbers only, and none for a typed 0.
    if (point == std::string_view::npos && low > 0)
        for (double scale = 10; scale < 1e20; scale *= 10)
            ranges.emplace_back(low * scale, (low + 1) * scale);
    return ranges;
}

} // namespace

std::string_view GridModel::typeAheadForm(std::string_view typed, ColumnKind kind)
{
    return kind == ColumnKind::Number ? withoutLeadingZeros(typed) : typed;
}

bool GridModel::startsWith(std::string_view cell, std::string_view typed, ColumnKind kind) const
{
    if (kind == ColumnKind::Number)
        cell = withoutLeadingZeros(cell);
    // Most cells differ from the text in their first letters, and most
    // letters are ASCII: compared as they are read, without folding the cell.
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (i == cell.size())
            return false;
        const auto byte = static_cast<unsigned char>(cell[i]);
        if (byte >= 0x80 || byte == 0)
            break;
        if ((byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte) != static_cast<unsigned char>(typed[i]))
            return false;
        if (i + 1 == typed.size())
            return true;
    }
    folded_.resize(typed.size());
    const std::size_t size = foldedBytes(cell, 0, folded_.data(), typed.size());
    return size == typed.size() && std::string_view(folded_.data(), size) == typed;
}

int GridModel::firstStartingWith(int column, std::string_view typed, int from) const
{
    if (column < 0 || column >= columnCount() || announced_ == 0)
        return -1;
    const ColumnKind kind = columnKind(column);
    if (kind == ColumnKind::Number)
        typed = withoutLeadingZeros(typed);
    if (typed.empty())
        return std::max(from, 0) < announced_ ? std::max(from, 0) : -1;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    // The first view row from `low` to `high` where `before` stops holding:
    // the rows for which it holds stand first in the column sorted by.
    const auto firstWhereNot = [](int low, int high, const auto& before) {
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (before(middle))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    const auto cell = [&](int view) { return cellView(storedRow(view), column); };

    if (column == sortColumn_ && kind == ColumnKind::Text) {
        // The rows that begin with the text stand together in a column
        // sorted by its folded texts: the first of them is where the texts
        // cut to its length stop being less (more, descending) than it.
        const auto cut = [&](int view) {
            folded_.resize(typed.size());
            const std::size_t size = foldedBytes(cell(view), 0, folded_.data(), typed.size());
            return std::string_view(folded_.data(), size).compare(typed);
        };
        const int first = firstWhereNot(0, announced_, [&](int view) {
            const int compared = cut(view);
            return descending ? compared > 0 : compared < 0;
        });
        return first < announced_ && cut(first) == 0 ? first : -1;
    }

    if (column == sortColumn_ && kind == ColumnKind::Number) {
        // NULLs, empty cells and texts that are no numbers stand together at
        // the top (the foot, descending): a text typed is looked for there.
        const auto key = [&](int view) { return numberSortKey(cell(view)); };
        const int border = firstWhereNot(0, announced_, [&](int view) {
            return descending ? key(view) > kLastNonNumberKey : key(view) <= kLastNonNumberKey;
        });
        const int numbersFrom = descending ? 0 : border;
        const int numbersTo = descending ? border : announced_;
        const std::vector<std::pair<double, double>> ranges = numbersBeginningWith(typed);
        if (ranges.empty()) {
            for (int view = descending ? border : 0; view < (descending ? announced_ : border); ++view)
                if (startsWith(cell(view), typed, kind))
                    return view;
            return -1;
        }
        // The first row shown of the first range that holds one: the
        // smallest values first going up, the largest going down. Its text
        // decides in the end ("12." is no beginning of the code 12), so the
        // rows of the range are read on until one begins so.
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const auto& [low, high] = ranges[descending ? ranges.size() - 1 - i : i];
            const std::uint64_t lowKey = numberSortKey(low);
            const std::uint64_t highKey = numberSortKey(high);
            for (int view =
                     firstWhereNot(numbersFrom, numbersTo,
                                   [&](int view) { return descending ? key(view) >= highKey : key(view) < lowKey; });
                 view < numbersTo; ++view) {
                const std::uint64_t found = key(view);
                if (found < lowKey || found >= highKey)
                    break;
                if (startsWith(cell(view), typed, kind))
                    return view;
            }
        }
        return -1;
    }

    // Unsorted, or sorted by another column: row by row, in the order
    // shown, from `from` on.
    for (int view = std::max(from, 0); view < announced_; ++view)
        if (startsWith(cell(view), typed, kind))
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
