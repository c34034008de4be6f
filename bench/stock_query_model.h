#pragma once

// Qt's own SQL model over `SELECT * FROM kivtest`, showing the stock list's
// texts, and a QTableView placed and styled like the stock window's grid:
// the Qt programs that the benchmarks set beside the program list the table
// as the program does.

#include <QSqlQueryModel>

#include <array>

class QTableView;

namespace kiv::bench {

// Columns of SELECT *: id, then the five that the stock list shows.
enum StockField { kId, kCode, kDescription, kLocation, kStock, kPrice, kFieldCount };

// The list's texts made in data(): Qt formats only the cells that a view
// asks for, that is the painted ones.
class StockQueryModel : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

// Places and styles the view like the stock window's grid (before a model is set).
void styleLikeStockGrid(QTableView& view);
// Hides the id and sizes the five columns like the grid's (after a query).
void sizeStockColumns(QTableView& view);

} // namespace kiv::bench
