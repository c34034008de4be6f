#include "actions_route.h"

#include "program_start.h"
#include "raw_connection.h"
#include "routes.h"

#include "app.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"

#include <QAbstractButton>

#include <stdexcept>
#include <string_view>

namespace kiv::bench {

namespace {

constexpr std::string_view kMain = "Main";
constexpr std::string_view kStock = "Test";
constexpr std::string_view kGrid = "Grid_1";

// Clicks the real button, as a user's click would; returns when its action ended.
void click(std::string_view window, std::string_view button)
{
    auto* pressable = qobject_cast<QAbstractButton*>(gui::widget(window, button));
    if (!pressable)
        throw std::runtime_error("no button " + std::string(button) + " in window " + std::string(window));
    pressable->click();
}

class ProgramActions : public ActionsRoute {
public:
    ProgramActions(int& argc, char** argv, const BenchServer& server, unsigned port)
    {
        startProgram(argc, argv, server, "127.0.0.1:" + std::to_string(port));
        gui::show(kMain);
        // Qt's driver sets the client library up when it is loaded, before
        // its first action; so does this route (see initialiseClientLibrary).
        initialiseClientLibrary();
    }

    void openStockWindow() override { click(kMain, actionButton(StockAction::OpenList)); }
    QWidget* stockWindow() const override { return gui::widget(kStock); }
    void press(StockAction action) override { click(kStock, actionButton(action)); }
    void closeStockWindow() override { gui::close(kStock); }

    int rowCount() const override { return gui::gridItemCount(kStock, kGrid); }
    std::string cell(int row, int column) const override { return gui::gridCell(kStock, kGrid, row, column); }
    void selectRow(int row) override
    {
        gui::setGridValue(kStock, kGrid, row);
        gui::setFocus(kStock, kGrid);
    }
};

} // namespace

std::unique_ptr<ActionsRoute> makeProgramActions(int& argc, char** argv, const BenchServer& server, unsigned port)
{
    return std::make_unique<ProgramActions>(argc, argv, server, port);
}

} // namespace kiv::bench
