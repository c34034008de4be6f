#include "app.h"
#include "stock_window.h"

#include "kivsql/gui_kit.h"

namespace kiv::app {

void MAIN_TEST_ACTION()
{
    defineStockWindow();
    TEST_UPDATE_ACTION();
    if (stock::rowCount() >= 1)
        stock::selectRow(1);
    // Returns once the user closed the window, which destroys it, so that the
    // next click defines it anew.
    gui::activate(stock::kWindow);
}

} // namespace kiv::app
