/*
 * Shows a grid's rows in a sortable table and finds rows in two ways: by their first characters as
 * the user types on the table, and by text anywhere in chosen columns through a bar below it. The
 * model owns the rows and their sorted order; the view works in rows as shown, while the bar's
 * hits are flagged by stored row, so each lookup goes through the model's storedRow. The bar
 * recomputes its hits only when marked stale, and whatever reads them calls ensureFound first.
 * Both ways move the selection through showRow, and the bar's count follows the selection.
 */
#include "guikit/grid_view.h"

#include "core/text_table.h"
#include "guikit/grid_model.h"
#include "guikit/qt_text.h"
#include "guikit/text_fold.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace kiv::gui {

GridView::GridView(const std::vector<GridColumn>& columns, QWidget* parent) : QTableView(parent)
{
    setModel(new GridModel(columns, this));
    // Unsorted at first: the rows as they were added, no indicator shown.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, so the indicator has to be
    // taken away first.
    setSortingEnabled(true);
    // The selected row stays in view when the rows are sorted again.
    connect(model(), &QAbstractItemModel::layoutChanged, this, [this] {
        if (const QModelIndex current = currentIndex(); current.isValid() && selectedRow() == current.row())
            scrollTo(current);
    });
    // Rows that change or move start the type-ahead's text afresh.
    const auto startAfresh = [this] { keyboardSearch(QString()); };
    // typedFound_ is a row as shown, so it means nothing once rows have moved or been added.
    connect(model(), &QAbstractItemModel::layoutChanged, this, startAfresh);
    connect(model(), &QAbstractItemModel::modelReset, this, startAfresh);
    connect(model(), &QAbstractItemModel::rowsInserted, this, startAfresh);
}

GridModel& GridView::gridModel() const { return *static_cast<GridModel*>(model()); }

void GridView::showRow(int row)
{
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

int GridView::selectedRow() const
{
    // This is a row as shown, not a stored one, and -1 without a selection.
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void GridView::keyboardSearch(const QString& search)
{
    // An empty text starts afresh, as for any item view.
    if (search.isEmpty()) {
        typed_.clear();
        typedForm_.clear();
        sinceTyped_.invalidate();
        return;
    }
    if (!std::all_of(search.begin(), search.end(), [](QChar c) { return c.isPrint(); }))
        return;
    if (!sinceTyped_.isValid() || sinceTyped_.elapsed() > kTypeAheadPauseMs) {
        typed_.clear();
        typedForm_.clear();
    }
    // The clock restarts with each key, so the limit applies to the pause between two keys, not to
    // the whole text.
    sinceTyped_.start();
    typed_ += search;
    GridModel& rows = gridModel();
    const int column = rows.sortColumn() >= 0 ? rows.sortColumn() : 0;
    const std::string key = folded(utf8Text(typed_));
    const std::string_view form = GridModel::typeAheadForm(key, rows.columnKind(column));
    // A longer text finds its row at or after the row the shorter one found
    // (no row above began with that), and none when that found none.
    const bool carriesOn = !typedForm_.empty() && form.starts_with(typedForm_);
    // typedForm_ stays the shorter text here. Anything typed on still begins with it, so further
    // keys end here too until a pause or a change of rows.
    if (carriesOn && typedFound_ < 0)
        return;
    // If "b" found row 40, "be" is looked for from row 40 on; a text that does not carry on starts
    // again at row 0.
    typedFound_ = rows.firstStartingWith(column, key, carriesOn ? typedFound_ : 0);
    typedForm_ = form;
    if (typedFound_ >= 0)
        showRow(typedFound_);
}

void GridView::setFindColumns(std::vector<int> columns)
{
    // Kept here as well because the bar is only made when it is first opened, and takes its
    // columns from this list.
    findColumns_ = std::move(columns);
    if (find_)
        find_->setColumns(findColumns_);
}

void GridView::openFind()
{
    if (!find_)
        find_ = new GridFindBar(*this, findColumns_);
    find_->open();
}

GridFindLine::GridFindLine(QWidget* parent, std::function<void(bool)> onEnter, std::function<void()> onEscape)
    : QLineEdit(parent), onEnter_(std::move(onEnter)), onEscape_(std::move(onEscape))
{}

void GridFindLine::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted and not passed on, so the key does not travel up to the parent, where a dialog
        // would act on it.
        event->accept();
        onEnter_((event->modifiers() & Qt::ShiftModifier) != 0);
        return;
    case Qt::Key_Escape:
        event->accept();
        onEscape_();
        return;
    default: QLineEdit::keyPressEvent(event);
    }
}

GridFindBar::GridFindBar(GridView& grid, std::vector<int> columns)
    : QWidget(grid.parentWidget()), grid_(grid),
      line_(new GridFindLine(
          this, [this](bool backwards) { step(backwards); }, [this] { close(); })),
      count_(new QLabel(this))
{
    setObjectName(grid.objectName() + QStringLiteral("_FIND"));
    line_->setObjectName(objectName() + QStringLiteral("_TEXT"));
    count_->setObjectName(objectName() + QStringLiteral("_COUNT"));
    line_->setPlaceholderText(qText(text(TextId::FindPrompt)));
    line_->setFont(grid.font());
    count_->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(line_, 3);
    layout->addWidget(count_, 2);
    setColumns(std::move(columns));
    // Hidden explicitly, as a child widget would otherwise appear together with its parent.
    hide();

    QObject::connect(line_, &QLineEdit::textChanged, this, [this] { search(); });
    QObject::connect(grid_.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (isVisible())
            showCount();
    });
    // New rows make the rows found out of date; the count is worked out
    // again once the rows have settled (a refresh clears, then fills).
    const auto changed = [this] {
        // Marked at once, so that a step taken before the timer fires already searches the new
        // rows. Several changes in one go queue several timers, but the first one searches and the
        // rest find the result fresh.
        stale_ = true;
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                showCount();
        });
    };
    QAbstractItemModel* rows = grid_.model();
    QObject::connect(rows, &QAbstractItemModel::modelReset, this, changed);
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, this, changed);
    // A sort leaves the hits valid, since they are flagged by stored row; only the selected row's
    // position among them changes.
    QObject::connect(rows, &QAbstractItemModel::layoutChanged, this, [this] {
        if (isVisible())
            showCount();
    });
}

void GridFindBar::setColumns(std::vector<int> columns)
{
    if (columns.empty())
        for (int column = 0; column < grid_.gridModel().columnCount(); ++column)
            columns.push_back(column);
    columns_ = std::move(columns);
    stale_ = true;
}

void GridFindBar::open()
{
    if (!isVisible()) {
        // The bar takes its height from the grid's bottom edge. With a grid at y 100, 300 high,
        // and a bar of 24, bottom() is 399: the grid shrinks to 276 and the bar starts at 376.
        gridPlace_ = grid_.geometry();
        const int height = line_->sizeHint().height() + 2;
        grid_.setGeometry(gridPlace_.adjusted(0, 0, 0, -height));
        setGeometry(gridPlace_.left(), gridPlace_.bottom() + 1 - height, gridPlace_.width(), height);
        show();
        raise();
        showCount();
    }
    line_->setFocus(Qt::ShortcutFocusReason);
    line_->selectAll();
}

void GridFindBar::close()
{
    // gridPlace_ is only current while the bar is open; restoring it at another time could undo a
    // later move of the grid.
    if (!isVisible())
        return;
    hide();
    grid_.setGeometry(gridPlace_);
    grid_.setFocus(Qt::OtherFocusReason);
    if (const int row = grid_.selectedRow(); row >= 0)
        grid_.scrollTo(grid_.model()->index(row, 0));
}

void GridFindBar::ensureFound()
{
    if (!stale_)
        return;
    stale_ = false;
    // With no text, found_ is left empty, so callers must check the text or foundCount_ before
    // indexing it.
    if (typed_.empty()) {
        found_.clear();
        foundCount_ = 0;
        return;
    }
    foundCount_ = grid_.gridModel().markContaining(typed_, columns_, found_);
}

void GridFindBar::search()
{
    typed_ = folded(utf8Text(line_->text()));
    stale_ = true;
    ensureFound();
    if (foundCount_ > 0) {
        // The selected row itself when it holds the text: typing on narrows
        // the text and stays on the row found so far.
        const GridModel& rows = grid_.gridModel();
        const int count = rows.rowCount();
        const int from = std::max(grid_.selectedRow(), 0);
        // Goes once round from the selected row: with 5 rows and row 3 selected, it tries 3, 4, 0,
        // 1, 2.
        for (int i = 0; i < count; ++i) {
            const int view = (from + i) % count;
            if (found_[static_cast<std::size_t>(rows.storedRow(view))]) {
                grid_.showRow(view);
                break;
            }
        }
    }
    showCount();
}

void GridFindBar::step(bool backwards)
{
    ensureFound();
    if (foundCount_ == 0) {
        showCount();
        return;
    }
    const GridModel& rows = grid_.gridModel();
    const int count = rows.rowCount();
    const int selected = grid_.selectedRow();
    // From no selection, Enter finds the first row and Shift+Enter the last.
    int view = selected >= 0 ? selected : backwards ? 0 : count - 1;
    // The selected row is tried last, so a lone hit finds itself again. With 5 rows and no
    // selection, forwards starts from 4 and tries 0 first; backwards starts from 0 and tries 4
    // first. Adding count keeps the remainder from going negative.
    for (int i = 0; i < count; ++i) {
        view = backwards ? (view + count - 1) % count : (view + 1) % count;
        if (found_[static_cast<std::size_t>(rows.storedRow(view))]) {
            grid_.showRow(view);
            break;
        }
    }
    // Needed even though a changed selection updates the count, because landing on the row already
    // selected changes nothing.
    showCount();
}

void GridFindBar::showCount()
{
    ensureFound();
    if (typed_.empty()) {
        count_->clear();
        return;
    }
    if (foundCount_ == 0) {
        count_->setText(qText(text(TextId::FindNoRows)));
        return;
    }
    const GridModel& rows = grid_.gridModel();
    const int selected = grid_.selectedRow();
    const int stored = rows.storedRow(selected);
    if (stored < 0 || !found_[static_cast<std::size_t>(stored)]) {
        count_->setText(qText(text(TextId::FindRowsFound, digitGroups(foundCount_))));
        return;
    }
    // Hits are numbered in the order shown: with hits at rows 2, 5 and 7 and row 7 selected, two
    // come before it, so it is the third of 3.
    std::size_t before = 0;
    for (int view = 0; view < selected; ++view)
        before += found_[static_cast<std::size_t>(rows.storedRow(view))] ? 1 : 0;
    count_->setText(qText(text(TextId::FindRowOf, digitGroups(before + 1), digitGroups(foundCount_))));
}

} // namespace kiv::gui
