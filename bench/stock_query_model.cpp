/*
 * Gives Qt's model the stock list's texts, alignment and headings, and gives a table view the
 * matching look. The model formats a cell only when the view asks for it, so nothing is kept
 * between calls. The column enum ties the parts together: it indexes the headings and widths and
 * selects the format, so it must follow the order in which the query returns its columns.
 */
#include "stock_query_model.h"

#include <QFont>
#include <QHeaderView>
#include <QTableView>

namespace kiv::bench {

namespace {

// Indexed by column. The id's 0 is never applied, as that column is hidden and the sizing loop
// starts at the code.
constexpr std::array<int, kFieldCount> kWidths{0, 60, 220, 220, 80, 80};

QVariant alignment(int column)
{
    switch (column) {
    case kCode: return int(Qt::AlignHCenter | Qt::AlignVCenter);
    case kStock:
    case kPrice: return int(Qt::AlignRight | Qt::AlignVCenter);
    default: return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

} // namespace

QVariant StockQueryModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return alignment(index.column());
    // Other roles get no value, so the base class is asked for the display text only.
    if (role != Qt::DisplayRole)
        return {};
    QVariant value = QSqlQueryModel::data(index, Qt::DisplayRole);
    // NULL shows as an empty cell; without this a NULL code would be formatted as 0000.
    if (value.isNull())
        return QString();
    switch (index.column()) {
    // Pads to at least four digits: 42 gives 0042, 12345 stays whole.
    case kCode: return QStringLiteral("%1").arg(value.toULongLong(), 4, 10, QLatin1Char('0'));
    case kDescription:
    case kLocation: return value.toString().trimmed();
    case kStock:
    case kPrice: // a DECIMAL comes as its exact text with the high-precision policy
        return value.toString();
    default: return value;
    }
}

QVariant StockQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const std::array<QString, kFieldCount> names{"Id", "Code", "Description", "Location", "Stock", "Price"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kFieldCount)
        return names[static_cast<std::size_t>(section)];
    // Headings are aligned like the cells beneath them.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return alignment(section);
    return QSqlQueryModel::headerData(section, orientation, role);
}

void styleLikeStockGrid(QTableView& view)
{
    view.setGeometry(20, 50, 700, 400);
    view.setFont(QFont("Courier New", 9));
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setWordWrap(false);
    view.verticalHeader()->hide();
}

void sizeStockColumns(QTableView& view)
{
    view.setColumnHidden(kId, true);
    for (int column = kCode; column < kFieldCount; ++column)
        view.setColumnWidth(column, kWidths[static_cast<std::size_t>(column)]);
}

} // namespace kiv::bench
