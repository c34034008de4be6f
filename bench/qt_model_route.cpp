/*
 * Times the same list refresh done with plain Qt: a table view over a query model, fed by Qt's
 * MySQL driver. The window is shown and painted empty before the clock starts; connecting,
 * querying, loading the rows, sizing the columns and painting are all timed. Row texts and
 * optional jumps follow once the figures are taken. An SQL error throws, which ends the child
 * process with an error.
 */
#include "routes.h"

#include "bench_clock.h"
#include "grid_paint.h"
#include "jump_timer.h"
#include "stock_query_model.h"
#include "stopwatch.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace kiv::bench {

namespace {

// Takes a model row counted from 0 and joins its fields with '|', in the same form as the program
// route's texts, since the parent compares the two exactly.
std::string rowTexts(const QAbstractItemModel& model, int row)
{
    QString line;
    for (int column = kCode; column < kFieldCount; ++column) {
        if (column != kCode)
            line += '|';
        line += model.data(model.index(row, column), Qt::DisplayRole).toString();
    }
    return line.toStdString();
}

} // namespace

RouteResult runQtModelRoute(int& argc, char** argv, const BenchServer& server, bool measureJumpsToo)
{
    useOffscreenPlatformByDefault();
    QApplication application(argc, argv);

    // A window and a view placed and styled like the stock window's grid.
    QWidget window;
    window.setWindowTitle("Stock");
    window.resize(738, 498);
    auto* view = new QTableView(&window);
    styleLikeStockGrid(*view);
    auto* model = new StockQueryModel(view);
    view->setModel(model);
    window.show();
    paintNow(window);

    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "bench");
    db.setHostName("localhost");
    db.setUserName(QString::fromStdString(server.user));
    db.setPassword(QString::fromStdString(server.password));
    db.setDatabaseName(QString::fromStdString(server.database));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);

    RouteResult result;
    result.baseKib = peakResidentKib();
    // Started before db.open(), so the time to connect is part of the result.
    const Stopwatch watch;

    if (!db.open())
        throw std::runtime_error("QMYSQL open: " + db.lastError().text().toStdString());
    QSqlQuery query(db);
    if (!query.exec(kStockQuery))
        throw std::runtime_error("QMYSQL query: " + query.lastError().text().toStdString());
    model->setQuery(std::move(query));
    // Without this loop the model might hold only the first portion of the rows, and both the row
    // count and the timing would fall short.
    while (model->canFetchMore())
        model->fetchMore();
    sizeStockColumns(*view);
    paintNow(window);

    result.seconds = watch.seconds();
    result.cpuSeconds = watch.cpuSeconds();
    result.peakKib = peakResidentKib();
    const int rows = model->rowCount();
    result.rows = static_cast<std::size_t>(rows);
    if (rows > 0) {
        result.first = rowTexts(*model, 0);
        result.last = rowTexts(*model, rows - 1);
        if (measureJumpsToo)
            measureJumps(
                window, *view, rows,
                [view, model](int row) {
                    // measureJumps counts rows from 1, the model from 0.
                    view->selectRow(row - 1);
                    view->scrollTo(model->index(row - 1, kCode));
                },
                result);
    }
    return result;
}

} // namespace kiv::bench
