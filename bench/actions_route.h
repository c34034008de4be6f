#pragma once

// The stock window's actions as a user runs them, on two programs: the
// program itself, and a Qt program that does the same work the way Qt's own
// SQL classes do it (one QSqlDatabase kept open, a QSqlQueryModel in a
// QTableView). The benchmark presses the same buttons on both and answers the
// same dialogs and boxes.

#include "bench_server.h"

#include <iterator>
#include <memory>
#include <string>

class QWidget;

namespace kiv::bench {

enum class StockAction { OpenList, Add, Modify, Delete, PricePlus, Update };

// The actions timed after the list is open, in the order of the buttons.
inline constexpr StockAction kStockActions[] = {StockAction::Add, StockAction::Modify, StockAction::Delete,
                                                StockAction::PricePlus, StockAction::Update};
inline constexpr std::size_t kActionCount = std::size(kStockActions) + 1;

const char* actionKey(StockAction action);         // one word, for the child's report and the baseline
const char* actionLabel(StockAction action);       // as the report shows it
const char* actionButton(StockAction action);      // the name of the button that does it, on both routes
StockAction actionFromKey(const std::string& key); // throws std::runtime_error when unknown

class ActionsRoute {
public:
    virtual ~ActionsRoute() = default;

    // Presses the main window's button that opens the stock window; returns
    // once the stock window has been closed again.
    virtual void openStockWindow() = 0;
    // The stock window, nullptr while it is not open.
    virtual QWidget* stockWindow() const = 0;
    // Presses the stock window's button of the action; returns when the
    // action has ended (its dialogs and boxes answered).
    virtual void press(StockAction action) = 0;
    virtual void closeStockWindow() = 0;

    // The stock list as shown: rows, a cell (rows and columns from 1, the
    // columns code, description, location, stock, price), and the selection.
    virtual int rowCount() const = 0;
    virtual std::string cell(int row, int column) const = 0;
    virtual void selectRow(int row) = 0;

    // What went wrong in the route's own code (a Qt statement that failed),
    // empty when nothing did. The program shows its failures in boxes.
    virtual std::string failure() const { return {}; }
};

// The program, started as it starts, its connection settings pointing at
// 127.0.0.1:port with the server's user, password and database. TLS comes
// from the option file that KIVSQL_OPTION_FILE names, as for any user.
std::unique_ptr<ActionsRoute> makeProgramActions(int& argc, char** argv, const BenchServer& server, unsigned port);

// The Qt program: QMYSQL to 127.0.0.1:port, TLS with the server's CA file.
std::unique_ptr<ActionsRoute> makeQtActions(int& argc, char** argv, const BenchServer& server, unsigned port,
                                            const std::string& caFile);

} // namespace kiv::bench
