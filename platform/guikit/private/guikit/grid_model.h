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
//
// Rows are numbered in the order they are stored, and cell() counts in that
// order whatever the view shows. Sorted by a column (sort(), which the view
// calls on a click on a header), the view shows them through a list of the
// stored rows in the order shown (grid_sort.h). Rows added later are sorted
// in as they are announced, and clear() keeps the sort for the rows to come.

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
    // The same as a view, valid until the next call, without data for a
    // NULL field (core/row_handover.h).
    std::string_view cellView(int row, int column) const;
    ColumnKind columnKind(int column) const;

    // Shows the rows sorted by `column` (from 0), or as they are stored for
    // -1. Persistent indexes (the view's selection and current row) follow
    // their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // The stored row that view row `viewRow` shows, and the view row that
    // shows stored row `row`; both from 0 and for announced rows (-1 for
    // another row).
    int storedRow(int viewRow) const;
    int viewRow(int row) const;

    // The first view row whose cell in `column` begins with `typed`, a text
    // already folded (text_fold.h); -1 when none does. In a column of
    // numbers leading zeros do not count, on either side ("12" finds 0012
    // and 120). Searched by halves in the column sorted by (for numbers, by
    // the ranges of values that begin so); row by row from view row `from`
    // otherwise, which a caller sets past the rows that it knows to begin
    // otherwise (those before the row found for the start of `typed`).
    int firstStartingWith(int column, std::string_view typed, int from = 0) const;
    // What of a typed text (folded) counts in a column of `kind`: without
    // its leading zeros for numbers. A text whose form begins with the form
    // of another may carry on from the row that one found.
    static std::string_view typeAheadForm(std::string_view typed, ColumnKind kind);
    // Marks the stored rows, of the announced ones, whose cell in one of
    // `columns` (from 0) holds `typed` (folded) somewhere; returns how many.
    std::size_t markContaining(std::string_view typed, const std::vector<int>& columns, std::vector<bool>& marks) const;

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
    Qt::Alignment alignment(int column) const;
    // Sorts the announced rows again by the sort in force, with the
    // persistent indexes following their rows.
    void applySort();
    bool startsWith(std::string_view cell, std::string_view typed, ColumnKind kind) const;

    std::vector<GridColumn> columns_;
    std::vector<Run> runs_;
    int stored_ = 0;
    int announced_ = 0;
    bool flushQueued_ = false;

    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // View row -> stored row for the first order_.size() view rows; a view
    // row past them shows the stored row of its own number (rows announced
    // since the last sort, until they are sorted in). Empty while unsorted.
    std::vector<std::uint32_t> order_;
    // Folded texts of the type-ahead and the find, kept for their memory.
    mutable std::string folded_;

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
