#include "routes.h"

#include "bench_clock.h"
#include "grid_paint.h"
#include "jump_timer.h"
#include "stopwatch.h"

#include <QApplication>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QWidget>

#include <array>
#include <memory>
#include <stdexcept>

namespace kiv::bench {

namespace {

// Columns of SELECT *: id, then the five that the stock list shows.
enum Field { kId, kCode, kDescription, kLocation, kStock, kPrice, kFieldCount };

constexpr std::array<int, kFieldCount> kWidths{0, 60, 220, 220, 80, 80};

// Qt's own SQL model, with the list's texts made in data(): Qt formats only
// the cells that a view asks for, that is the painted ones.
class StockQueryModel : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::TextAlignmentRole)
            return alignment(index.column());
        if (role != Qt::DisplayRole)
            return {};
        QVariant value = QSqlQueryModel::data(index, Qt::DisplayRole);
        if (value.isNull())
            return QString();
        switch (index.column()) {
        case kCode: return QStringLiteral("%1").arg(value.toULongLong(), 4, 10, QLatin1Char('0'));
        case kDescription:
        case kLocation: return value.toString().trimmed();
        case kStock:
        case kPrice: // a DECIMAL comes as its exact text with the high-precision policy
            return value.toString();
        default: return value;
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const std::array<QString, kFieldCount> names{"Id", "Code", "Description", "Location", "Stock", "Price"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kFieldCount)
            return names[static_cast<std::size_t>(section)];
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return alignment(section);
        return QSqlQueryModel::headerData(section, orientation, role);
    }

private:
    static QVariant alignment(int column)
    {
        switch (column) {
        case kCode: return int(Qt::AlignHCenter | Qt::AlignVCenter);
        case kStock:
        case kPrice: return int(Qt::AlignRight | Qt::AlignVCenter);
        default: return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
};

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
    view->setGeometry(20, 50, 700, 400);
    view->setFont(QFont("Courier New", 9));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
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
    const Stopwatch watch;

    if (!db.open())
        throw std::runtime_error("QMYSQL open: " + db.lastError().text().toStdString());
    QSqlQuery query(db);
    if (!query.exec(kStockQuery))
        throw std::runtime_error("QMYSQL query: " + query.lastError().text().toStdString());
    model->setQuery(std::move(query));
    while (model->canFetchMore())
        model->fetchMore();
    view->setColumnHidden(kId, true);
    for (int column = kCode; column < kFieldCount; ++column)
        view->setColumnWidth(column, kWidths[static_cast<std::size_t>(column)]);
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
                    view->selectRow(row - 1);
                    view->scrollTo(model->index(row - 1, kCode));
                },
                result);
    }
    return result;
}

} // namespace kiv::bench
