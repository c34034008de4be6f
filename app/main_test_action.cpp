#include "app.h"
#include "stock_window.h"

#include "kivsql/gui_kit.h"

#include <vector>

namespace kiv::app {

void defineStockWindow()
{
    using gui::Align;
    const std::string_view window = stock::kWindow;
    gui::defineWindow(window, gui::WindowKind::Modal, "Stock", 316, 144, 754, 537);
    gui::defineGrid(window, stock::kGrid, 50, 20, 700, 400,
                    {
                        {"Code", 60, Align::Centre},
                        {"Description", 220, Align::Left},
                        {"Location", 220, Align::Left},
                        {"Stock", 80, Align::Right},
                        {"Price", 80, Align::Right},
                    },
                    gui::Font{"Courier New", 9, false});
    const gui::Font font{"Arial", 9, false};
    gui::defineButton(window, "UPDATE", "Update", 10, 620, 100, 28, font, [] { TEST_RELOAD_ACTION(); });
    gui::defineButton(window, "DELETE", "Delete", 460, 240, 100, 28, font, [] { TEST_DELETE_ACTION(); });
    gui::defineButton(window, "ADD", "Add", 460, 20, 100, 28, font, [] { TEST_ADD_ACTION(); });
    gui::defineButton(window, "MODIFY", "Modify", 460, 130, 100, 28, font, [] { TEST_MODIFY_ACTION(); });
    gui::defineButton(window, "PRICEPLUS", "Price 10%+", 460, 350, 100, 28, font, [] { TEST_PRICEPLUS_ACTION(); });
    gui::endDefinition(window);
    gui::center(window);
}

void TEST_RELOAD_ACTION()
{
    TEST_UPDATE_ACTION();
    stock::selectRow(stock::rowCount());
}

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
