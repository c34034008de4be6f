#pragma once

// The rows of a grid, held as packed rows (core/packed_rows.h), the same form
// the driver receives a result in: a million rows cost their UTF-8 text plus
// about ten bytes each, instead of a QString per cell, and a QString is made
// only for the cells that are painted.
//
// A grid holds two kinds of rows, in runs of one kind, in the order they came:
// - rows of texts (appendRow), stored as the cells' texts. They are appended
//   to the storage at once and announced to the view in one batch (flush()),
//   so a long run of AddItem calls costs one insertion in the view, not one
//   per row;
// - rows taken over as they were received (takeRows, core/row_handover.h):
//   a work area's own storage, moved into the grid instead of copied, with
//   the cell format that writes a cell's text from the row's fields when the
//   cell is painted or read. Taking a million rows costs no more than one
//   insertion.

#include "core/packed_rows.h"
#include "core/row_handover.h"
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
    // Takes `rows` over as the grid's next rows, each of `fieldCount` fields,
    // and announces them at once (after any pending rows of texts). A cell's
    // text is `format`'s for the row's fields and the cell's column, asked
    // for whenever the cell is painted or read. Throws std::invalid_argument
    // for an empty format, and std::length_error when the grid would hold
    // more rows than a view can count.
    void takeRows(PackedRows rows, unsigned fieldCount, CellFormat format);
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
    // A run of rows of one kind, from grid row firstRow on.
    struct Run {
        PackedRows rows;
        int firstRow = 0;
        // Rows taken over: their fields, and what the cells show of them.
        // Rows of texts: the cells' texts, and no format.
        unsigned fieldCount = 0;
        CellFormat format;
    };

    // The run that holds stored row `row`.
    const Run& runOf(int row) const;
    // Valid until the next call.
    std::string_view cellView(int row, int column) const;
    Qt::Alignment alignment(int column) const;

    std::vector<GridColumn> columns_;
    std::vector<Run> runs_;
    int stored_ = 0;
    int announced_ = 0;
    bool flushQueued_ = false;

    // The taken-over row decoded last: a view paints a row's cells one after
    // the other, and each needs the row's fields.
    mutable int decodedRow_ = -1;
    mutable std::size_t chunkHint_ = 0; // see PackedRows::decode
    mutable std::vector<std::string_view> fields_;
    mutable std::unique_ptr<bool[]> nulls_; // fields_.size() of them
    // Where a cell format writes a text that is not in the row as it is.
    mutable std::string spare_;
};

} // namespace kiv::gui
