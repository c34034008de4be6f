#include "app.h"
#include "scoped_sql.h"
#include "stock_grid.h"

#include "guikit/gui_kit.h"
#include "sqltab/sqltab.h"

#include <array>

namespace kiv::app {

namespace {

Value fieldAt(const sqltab::WorkArea& area, int index)
{
    return index < 0 ? Value() : area.field(static_cast<std::size_t>(index));
}

} // namespace

void TEST_UPDATE_ACTION()
{
    gui::gridDeleteAllItems(stock::kWindow, stock::kGrid);

    ScopedSql sql;
    if (!sql.connect())
        return;
    if (!sql->Select("SELECT * FROM kivtest ORDER BY code", stock::kTable))
        return;
    sqltab::WorkArea* area = sqltab::currentArea();
    if (!area)
        return;

    // Columns are looked up once: the table may hold a million rows, and a
    // lookup by name per field would cost more than the fetch. A column that
    // another program dropped shows as empty cells.
    const std::array<int, 5> columns{area->columnIndex("code"), area->columnIndex("description"),
                                     area->columnIndex("location"), area->columnIndex("stock"),
                                     area->columnIndex("price")};
    std::array<std::string, 5> texts;
    for (; !area->eof(); area->skip()) {
        texts[0] = stock::codeText(fieldAt(*area, columns[0]));
        for (std::size_t i = 1; i < texts.size(); ++i)
            texts[i] = stock::cellText(fieldAt(*area, columns[i]));
        gui::gridAddItem(stock::kWindow, stock::kGrid, {texts[0], texts[1], texts[2], texts[3], texts[4]});
    }
}

} // namespace kiv::app
