#pragma once

// The rows of a grid, held as packed rows (core/packed_rows.h), the same form
// the driver receives a result in: a million rows cost their UTF-8 text plus
// about ten bytes each, instead of a QString per cell, and a QString is made
// only for the cells that are painted.
// Rows are appended to the storage at once and announced to the view in one
// batch (flush()), so a long run of AddItem calls costs one insertion in the
// view, not one per row.

#include "core/packed_rows.h"
#include "kivsql/gui_kit.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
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
    // Throws std::length_error for a row that would take 1 GiB or more of
    // storage (its texts and their lengths).
    void appendRow(std::initializer_list<std::string_view> texts);
    void appendRow(const std::vector<std::string_view>& texts);
    void appendRow(const std::string_view* texts, std::size_t count);
    // Announces every pending row in one beginInsertRows/endInsertRows.
    void flush();
    // Removes every row, pending ones included, in one model reset, and
    // gives their memory back.
    void clear();

    // The text of a stored row (0-based); "" out of range.
    std::string cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::string_view cellView(int row, int column) const;
    Qt::Alignment alignment(int column) const;

    std::vector<GridColumn> columns_;
    PackedRows rows_;
    int stored_ = 0;
    int announced_ = 0;
    bool flushQueued_ = false;
};

} // namespace kiv::gui
