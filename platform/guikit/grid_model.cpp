#include "guikit/grid_model.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kiv::gui {

namespace {

// A row larger than this is refused, so that offsets and lengths stay far
// from the 32-bit limit.
constexpr std::size_t kMaxRowBytes = std::size_t{1} << 30;

// A cell's length: one byte below this mark, else the mark and four bytes.
constexpr unsigned char kLongMark = 255;

std::size_t cellBytes(std::string_view text) { return text.size() + (text.size() < kLongMark ? 1 : 5); }

} // namespace

GridModel::GridModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{}

unsigned char* GridModel::reserveRow(std::size_t bytes)
{
    const bool chunkFull = chunks_.empty() || chunks_.back().capacity - chunks_.back().used < bytes;
    if (chunkFull) {
        // The memory goes back to the system when the grid is emptied, and
        // a chunk never has to be copied to grow.
        Chunk chunk;
        chunk.memory = mapNextChunk(chunks_.empty() ? 0 : chunks_.back().capacity, bytes);
        chunk.capacity = chunk.memory.get_deleter().bytes;
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks_.back();
    if (chunkFull || blocks_.empty() || blocks_.back().rows == kRowsPerBlock) {
        Block block;
        block.firstRow = stored_;
        block.base = chunk.memory.get();
        block.offsets = std::make_unique<std::uint32_t[]>(kRowsPerBlock);
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    block.offsets[static_cast<std::size_t>(block.rows)] = static_cast<std::uint32_t>(chunk.used);
    unsigned char* at = chunk.memory.get() + chunk.used;
    chunk.used += bytes;
    ++block.rows;
    ++stored_;
    return at;
}

void GridModel::appendRow(std::initializer_list<std::string_view> texts) { appendRow(texts.begin(), texts.size()); }

void GridModel::appendRow(const std::vector<std::string_view>& texts) { appendRow(texts.data(), texts.size()); }

void GridModel::appendRow(const std::string_view* texts, std::size_t count)
{
    std::size_t rowBytes = 0;
    for (std::size_t i = 0; i < count; ++i)
        rowBytes += cellBytes(texts[i]);
    if (rowBytes > kMaxRowBytes)
        throw std::length_error("grid row too large");

    // Most rows fit in the current chunk and block: no call for those.
    unsigned char* out;
    if (!blocks_.empty() && blocks_.back().rows < kRowsPerBlock
        && chunks_.back().capacity - chunks_.back().used >= rowBytes) {
        Chunk& chunk = chunks_.back();
        Block& block = blocks_.back();
        block.offsets[static_cast<std::size_t>(block.rows)] = static_cast<std::uint32_t>(chunk.used);
        out = chunk.memory.get() + chunk.used;
        chunk.used += rowBytes;
        ++block.rows;
        ++stored_;
    } else {
        out = reserveRow(rowBytes);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = texts[i];
        if (text.size() < kLongMark) {
            *out++ = static_cast<unsigned char>(text.size());
        } else {
            *out++ = kLongMark;
            const auto length = static_cast<std::uint32_t>(text.size());
            std::memcpy(out, &length, sizeof length);
            out += sizeof length;
        }
        if (!text.empty())
            std::memcpy(out, text.data(), text.size());
        out += text.size();
    }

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
    chunks_.clear();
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
    const unsigned char* in = block.base + block.offsets[static_cast<std::size_t>(row - block.firstRow)];
    for (int i = 0;; ++i) {
        std::size_t length = *in++;
        if (length == kLongMark) {
            std::uint32_t longLength = 0;
            std::memcpy(&longLength, in, sizeof longLength);
            in += sizeof longLength;
            length = longLength;
        }
        if (i == column)
            return std::string_view(reinterpret_cast<const char*>(in), length);
        in += length;
    }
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
