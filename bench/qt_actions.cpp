/*
 * Plays the stock window's actions with plain Qt widgets and Qt's MySQL driver, as the counterpart
 * to the program's own route. A press clicks a real button, whose handler sends its SQL, reloads
 * the whole list, selects a row and, for the changing actions, shows a "Done!" box. Windows and
 * boxes run nested event loops, so such a click returns only once they are closed. SQL errors and
 * missing buttons are kept in one failure text for the caller to ask for, not thrown. Rows count
 * from 1 in the interface and from 0 in the model.
 */
#include "actions_route.h"

#include "grid_paint.h"
#include "routes.h"
#include "stock_query_model.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTableView>

#include <utility>
#include <vector>

namespace kiv::bench {

namespace {

// The texts the program sends for the same work, so that both routes ask
// the server the same; each goes as it is, in one round trip (a prepared
// statement would cost Qt's route one more).
const QString kHighestCode = QStringLiteral("SELECT code FROM kivtest ORDER BY code DESC LIMIT 1");
// Begins with a space so that it can be appended to a statement as it is: code 12 gives ' WHERE
// code = "12"'.
QString rowCondition(const QString& code) { return QStringLiteral(" WHERE code = \"%1\"").arg(code); }

// A dialog of labelled entries with OK and Cancel, named as the program's
// input dialog names its own (field1.., accept), so that the benchmark
// answers both alike.
class EntryDialog : public QDialog {
public:
    EntryDialog(const QString& title, const std::vector<std::pair<QString, QString>>& fields, QWidget* parent)
        : QDialog(parent)
    {
        setWindowTitle(title);
        auto* form = new QFormLayout(this);
        for (const auto& [label, text] : fields) {
            auto* entry = new QLineEdit(text, this);
            // The size is read before the entry is added, so the first one is named field1,
            // matching the numbering of text().
            entry->setObjectName(QStringLiteral("field%1").arg(entries_.size() + 1));
            form->addRow(label, entry);
            entries_.push_back(entry);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("accept"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }

    // The entry's text, from 1.
    QString text(int field) const { return entries_[static_cast<std::size_t>(field - 1)]->text(); }

private:
    // Not owned: the dialog is the entries' parent and deletes them.
    std::vector<QLineEdit*> entries_;
};

class QtActions : public ActionsRoute {
public:
    QtActions(int& argc, char** argv, const BenchServer& server, unsigned port, const std::string& caFile)
        : application_(argc, argv)
    {
        main_.setWindowTitle(QStringLiteral("KIV SQL Test"));
        main_.resize(550, 350);
        auto* open = new QPushButton(QStringLiteral("Test Library"), &main_);
        open->setObjectName(QStringLiteral("TEST"));
        open->setGeometry(200, 170, 100, 28);
        QObject::connect(open, &QPushButton::clicked, [this] { openList(); });
        main_.show();
        paintNow(main_);

        // Only configured here. openList opens the connection, so connecting is part of the first
        // action that needs it.
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("actions"));
        db_.setHostName(QStringLiteral("127.0.0.1"));
        db_.setPort(static_cast<int>(port));
        db_.setUserName(QString::fromStdString(server.user));
        db_.setPassword(QString::fromStdString(server.password));
        db_.setDatabaseName(QString::fromStdString(server.database));
        // Qt 6.4's QMYSQL takes the CA file, so the server's certificate
        // must be signed by it; it has no option for the host-name check
        // that the program makes besides (no round trip either way).
        db_.setConnectOptions(QStringLiteral("SSL_CA=") + QString::fromStdString(caFile));
        // Has the driver hand over decimals as text instead of as doubles, so that prices keep
        // their digits.
        db_.setNumericalPrecisionPolicy(QSql::HighPrecision);
    }

    // removeDatabase expects that no QSqlDatabase object still refers to the connection, so db_ is
    // replaced by an empty one first.
    ~QtActions() override
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("actions"));
    }

    void openStockWindow() override { click(&main_, QStringLiteral("TEST")); }
    QWidget* stockWindow() const override { return stock_; }
    void press(StockAction action) override { click(stock_, QString::fromLatin1(actionButton(action))); }
    void closeStockWindow() override
    {
        // Ends the exec() in openList, which then deletes the window. With no window open this
        // does nothing.
        if (stock_)
            stock_->reject();
    }

    // model_ is null while no stock window is open, and the list then counts as empty.
    int rowCount() const override { return model_ ? model_->rowCount() : 0; }
    std::string cell(int row, int column) const override
    {
        // Only the row is shifted, from 1-based to the model's 0-based; the column goes through
        // unchanged. A stock window must be open, as model_ is not checked.
        return model_->data(model_->index(row - 1, column), Qt::DisplayRole).toString().toStdString();
    }
    void selectRow(int row) override
    {
        // An empty list ends up here as well: selectRow(rowCount()) becomes selectRow(0), which
        // leaves nothing selected.
        if (row < 1 || row > rowCount()) {
            view_->clearSelection();
            return;
        }
        view_->selectRow(row - 1);
        view_->scrollTo(model_->index(row - 1, kCode));
        view_->setFocus();
    }

    std::string failure() const override { return failure_; }

private:
    void click(QWidget* window, const QString& name)
    {
        auto* button = window ? window->findChild<QPushButton*>(name) : nullptr;
        if (!button) {
            failure_ = "no button " + name.toStdString();
            return;
        }
        // The handlers run inside this call, so it returns when the action has ended, including
        // any dialog that the action opened.
        button->click();
    }

    void fail(const QString& doing, const QSqlError& error)
    {
        // Keeps the first error, since later ones may only follow from it.
        if (failure_.empty())
            failure_ = (doing + QStringLiteral(": ") + error.text()).toStdString();
    }

    bool run(const QString& statement)
    {
        QSqlQuery query(db_);
        if (query.exec(statement))
            return true;
        fail(statement, query.lastError());
        return false;
    }

    // Reloads the whole list and returns false, with the error noted, if the query fails; the
    // model then keeps its former rows. The selection is left to the callers, which choose a row
    // afterwards.
    bool refresh()
    {
        QSqlQuery query(db_);
        if (!query.exec(QStringLiteral("SELECT * FROM kivtest ORDER BY code"))) {
            fail(QStringLiteral("list"), query.lastError());
            return false;
        }
        model_->setQuery(std::move(query));
        // Fetches to the end, because the model may load in portions and the callers use
        // rowCount() to find the last row.
        while (model_->canFetchMore())
            model_->fetchMore();
        sizeStockColumns(*view_);
        return true;
    }

    // Returns the selected row counted from 1, or 0 for none, which the actions take as a reason
    // to do nothing.
    int selectedRow() const
    {
        const QModelIndexList rows = view_->selectionModel()->selectedRows();
        return rows.isEmpty() ? 0 : rows.front().row() + 1;
    }

    QString shown(int row, int column) const { return QString::fromStdString(cell(row, column)); }

    void done()
    {
        QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("Done!"), QMessageBox::Ok, stock_);
        box.exec();
    }

    // Lets the driver turn the text into an SQL literal: it adds single quotes and doubles those
    // inside, so it's becomes 'it''s'.
    QString quoted(const QString& text) const
    {
        QSqlField field(QString(), QMetaType(QMetaType::QString));
        field.setValue(text);
        return db_.driver()->formatValue(field);
    }

    void openList()
    {
        // The connection stays open between windows, so only the first opening connects; a failed
        // attempt is noted and no window appears.
        if (!db_.isOpen() && !db_.open()) {
            fail(QStringLiteral("open"), db_.lastError());
            return;
        }
        auto* stock = new QDialog(&main_);
        // Set before the window runs, because stockWindow(), press() and the parents of the
        // dialogs below rely on it.
        stock_ = stock;
        stock->setWindowTitle(QStringLiteral("Stock"));
        stock->resize(738, 498);
        view_ = new QTableView(stock);
        styleLikeStockGrid(*view_);
        // The model belongs to the view and the view to the window, so deleting the window frees
        // them together.
        model_ = new StockQueryModel(view_);
        view_->setModel(model_);
        const struct {
            StockAction action;
            const char* caption;
            QRect place;
        } buttons[] = {
            {StockAction::Update, "Update", {620, 10, 100, 28}},
            {StockAction::Add, "Add", {20, 460, 100, 28}},
            {StockAction::Modify, "Modify", {130, 460, 100, 28}},
            {StockAction::Delete, "Delete", {240, 460, 100, 28}},
            {StockAction::PricePlus, "Price 10%+", {350, 460, 100, 28}},
        };
        for (const auto& b : buttons) {
            auto* button = new QPushButton(QString::fromLatin1(b.caption), stock);
            button->setObjectName(QString::fromLatin1(actionButton(b.action)));
            button->setGeometry(b.place);
            // Push buttons in a QDialog are auto-default, and Enter would press one of them
            // without this.
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, [this, action = b.action] { act(action); });
        }
        // The first row is selected only if the list loaded and has one.
        if (refresh() && rowCount() >= 1)
            selectRow(1);
        // Blocks until the window is closed. The calls of press() and closeStockWindow() for this
        // window arrive from within this event loop.
        stock->exec();
        delete stock;
        // stock_ is a QPointer and clears itself on the delete; these two are plain pointers and
        // must be reset by hand, as rowCount() tests model_.
        view_ = nullptr;
        model_ = nullptr;
    }

    void act(StockAction action)
    {
        switch (action) {
        // Nothing to do: the main window's button opens the list.
        case StockAction::OpenList: break;
        case StockAction::Add: add(); break;
        case StockAction::Modify: modify(); break;
        case StockAction::Delete: remove(); break;
        case StockAction::PricePlus: raisePrice(); break;
        // Update ends on the last row, unlike opening the window, which selects the first.
        case StockAction::Update:
            if (refresh())
                selectRow(rowCount());
            break;
        }
    }

    void add()
    {
        QSqlQuery highest(db_);
        if (!highest.exec(kHighestCode)) {
            fail(kHighestCode, highest.lastError());
            return;
        }
        // Proposes the highest code plus one: 41 gives 42, and an empty table gives 1.
        const qulonglong proposal = highest.next() ? highest.value(0).toULongLong() + 1 : 1;
        EntryDialog dialog(QStringLiteral("Add Item"),
                           {{QStringLiteral("Code:"), QString::number(proposal)},
                            {QStringLiteral("Description:"), QString()},
                            {QStringLiteral("Location"), QString()},
                            {QStringLiteral("Stock"), QStringLiteral("0")},
                            {QStringLiteral("Price"), QStringLiteral("0.00")}},
                           stock_);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The markers follow the statement, not the dialog: %2 is the price, field 5, and %4 the
        // location, field 3. The arg() call with several texts replaces them in a single pass, so
        // a "%1" typed into a description stays as it is.
        const QString insert =
            QStringLiteral("INSERT INTO kivtest SET code = %1 ,price = %2 ,stock = %3 ,location = "
                           "%4,description = %5")
                .arg(dialog.text(1), dialog.text(5), dialog.text(4), quoted(dialog.text(3)), quoted(dialog.text(2)));
        // A failed insert skips the refresh, and either failure skips the "Done!" box.
        if (!run(insert) || !refresh())
            return;
        // The list is sorted by code, so a row added under the proposed code is the last one.
        selectRow(rowCount());
        done();
    }

    void modify()
    {
        const int row = selectedRow();
        if (row == 0)
            return;
        const QString code = shown(row, kCode).trimmed();
        static const char* const columns[] = {"description", "location", "stock", "price"};
        // Kept beyond filling the dialog: these are the texts that the entries are compared with
        // afterwards.
        std::vector<std::pair<QString, QString>> fields{{QStringLiteral("Description:"), shown(row, kDescription)},
                                                        {QStringLiteral("Location"), shown(row, kLocation)},
                                                        {QStringLiteral("Stock"), shown(row, kStock)},
                                                        {QStringLiteral("Price"), shown(row, kPrice)}};
        EntryDialog dialog(QStringLiteral("Modify (%1)").arg(code), fields, stock_);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Only what the user changed, as the program writes it.
        QStringList changed;
        for (int field = 1; field <= 4; ++field) {
            const QString text = dialog.text(field);
            if (text == fields[static_cast<std::size_t>(field - 1)].second)
                continue;
            // Fields 3 and 4 are stock and price, which are written without quotes. If only these
            // two change, to 5 and 2.50, the list joins to "stock = 5 ,price = 2.50".
            const bool number = field >= 3;
            changed << QStringLiteral("%1 = %2").arg(QString::fromLatin1(columns[field - 1]),
                                                     number ? text : quoted(text));
        }
        // With nothing changed no UPDATE is sent, but the list is still reloaded and "Done!"
        // shown.
        if (!changed.isEmpty()
            && !run(QStringLiteral("UPDATE kivtest SET ") + changed.join(QStringLiteral(" ,")) + rowCondition(code)))
            return;
        if (!refresh())
            return;
        // The code cannot be edited here and alone decides the order, so the same row number is
        // selected again.
        selectRow(row);
        done();
    }

    void remove()
    {
        const int row = selectedRow();
        if (row == 0)
            return;
        const QString code = shown(row, kCode);
        // Any answer but Yes, closing the box included, leaves the row in place.
        if (QMessageBox::question(stock_, QStringLiteral("Delete"), QStringLiteral("Sure?")) != QMessageBox::Yes)
            return;
        if (!run(QStringLiteral("DELETE FROM kivtest") + rowCondition(code)) || !refresh())
            return;
        // The deleted row's number now belongs to another row or to none, so the selection returns
        // to the top; if the list is now empty, selectRow clears it.
        selectRow(1);
        done();
    }

    void raisePrice()
    {
        const int row = selectedRow();
        if (row == 0)
            return;
        const QString code = shown(row, kCode).trimmed();
        // The server computes the new price from its stored value, and the refresh then brings it
        // into the grid.
        if (!run(QStringLiteral("UPDATE kivtest SET price =  price * 1.10") + rowCondition(code)) || !refresh())
            return;
        selectRow(row);
        done();
    }

    // Must stay the first member: widgets need a living QApplication, and members are built in
    // this order and destroyed in reverse.
    QApplication application_;
    QWidget main_;
    QSqlDatabase db_;
    QPointer<QDialog> stock_;
    QTableView* view_ = nullptr;
    StockQueryModel* model_ = nullptr;
    std::string failure_;
};

} // namespace

std::unique_ptr<ActionsRoute> makeQtActions(int& argc, char** argv, const BenchServer& server, unsigned port,
                                            const std::string& caFile)
{
    // Has to precede the constructor, whose first member creates the QApplication.
    useOffscreenPlatformByDefault();
    return std::make_unique<QtActions>(argc, argv, server, port, caFile);
}

} // namespace kiv::bench
