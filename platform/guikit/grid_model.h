#pragma once

// The rows of a grid, held compactly: the texts of a block of rows share one
// UTF-8 buffer with 32-bit end offsets, so a million rows cost a few bytes
// per cell instead of a QString each. Rows are appended to the storage at
// once and announced to the view in one batch (flush()), so a long run of
// AddItem calls costs one insertion in the view, not one per row.

#include "guikit/gui_kit.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::gui {

class GridModel : public QAbstractTableModel {
public:
    GridModel(std::vector<GridColumn> columns, QObject* parent = nullptr);

    int columnCount() const { return static_cast<int>(columns_.size()); }
    // Rows stored, announced or not.
    int storedRows() const { return stored_; }

    // Appends a row to the storage; the view learns of it at the next
    // flush(), which is queued on the event loop at the first pending row.
    // The row must hold exactly columnCount() texts (the caller checks).
    void appendRow(const std::vector<std::string_view>& texts);
    // Announces every pending row in one beginInsertRows/endInsertRows.
    void flush();
    // Removes every row, pending ones included, in one model reset.
    void clear();

    // The text of a stored row (0-based); "" out of range.
    std::string cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows per block; a block also closes early once its text grows large, so
    // its 32-bit offsets never overflow.
    static constexpr int kRowsPerBlock = 4096;

private:
    struct Block {
        int firstRow = 0;
        int rows = 0;
        std::string text;
        std::vector<std::uint32_t> ends;  // end offset of each cell, row-major
    };

    std::string_view cellView(int row, int column) const;
    Qt::Alignment alignment(int column) const;

    std::vector<GridColumn> columns_;
    std::vector<Block> blocks_;
    int stored_ = 0;
    int announced_ = 0;
    bool flushQueued_ = false;
};

} // namespace kiv::gui
