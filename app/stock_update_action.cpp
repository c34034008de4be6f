#include "app.h"
#include "scoped_sql.h"
#include "stock_cells.h"
#include "stock_window.h"

#include "kivsql/gui_kit.h"
#include "sqlclass/grid_take_area_rows.h"

#include <algorithm>

namespace kiv::app {

namespace {

// While the list is read again the rows shown before stay, greyed and taking
// no input, until the new ones replace them in one step: the list never goes
// blank, however long the read takes. The count follows the list, and says
// so when the user stopped the read and the list is the one read before.
class ListBeingRead {
public:
    ListBeingRead() { gui::setEnabled(stock::kWindow, stock::kGrid, false); }
    ~ListBeingRead()
    {
        gui::setEnabled(stock::kWindow, stock::kGrid, true);
        stock::showCount(stopped_);
    }
    ListBeingRead(const ListBeingRead&) = delete;
    ListBeingRead& operator=(const ListBeingRead&) = delete;

    void stoppedByUser() { stopped_ = true; }

private:
    bool stopped_ = false;
};

// Fills the grid from the table. `quiet`: no progress window and no box,
// and a failure leaves the list as it was; otherwise a failure, which the
// class has reported, leaves it empty. A read the user stopped (the progress
// window's Cancel) leaves the list as it was, and the count says so.
void refill(bool quiet)
{
    ListBeingRead reading;
    ScopedSql sql;
    if (quiet)
        sql->lShowMsgs = false;
    WorkArea* area = nullptr;
    if (sql.connect() && sql->Select("SELECT * FROM kivtest ORDER BY code", stock::kTable))
        area = sql->Area(stock::kTable);
    if (!area) {
        if (sql->lStoppedByUser()) {
            reading.stoppedByUser();
            return;
        }
        if (!quiet)
            gui::gridDeleteAllItems(stock::kWindow, stock::kGrid);
        return;
    }

    // The grid takes the rows over as the area received them and writes a
    // cell's text only when it is painted or read: a refresh then costs no
    // more than reading the table, whatever its size. The area, left without
    // rows, closes with the object as before.
    gui::gridDeleteAllItems(stock::kWindow, stock::kGrid);
    gridTakeAreaRows(*sql, stock::kTable, stock::kWindow, stock::kGrid, stock::ListCells(*area));
}

} // namespace

void TEST_UPDATE_ACTION() { refill(false); }

void reloadAfterFailedWrite()
{
    const int row = stock::selectedRow();
    refill(true);
    stock::selectRow(std::min(row, stock::rowCount()));
}

} // namespace kiv::app
