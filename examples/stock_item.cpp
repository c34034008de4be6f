// Uses the SQL class to connect, insert a stock item built from a column map,
// select it back and print it.
//
// Usage: stock_item SERVER USER PASSWORD DATABASE
// SERVER "localhost" means the local socket. Another socket is named in a
// MySQL option file ("socket = /path" under [client]), for instance one of
// its own given with KIVSQL_OPTION_FILE=/path/file.cnf; MYSQL_UNIX_PORT names
// one only where no option file does (on Debian /etc/mysql/my.cnf names the
// system's socket).
// The item goes into a temporary table, so the database is left as it was.

#include <kivsql/gui_kit.h>
#include <kivsql/sql.h>

#include <iostream>

namespace {

int failed(const kiv::SQL& sql, const char* step)
{
    std::cerr << step << " failed: " << sql.cErrorDesc() << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: " << argv[0] << " SERVER USER PASSWORD DATABASE\n";
        return 2;
    }
    // The class shows its progress window and error boxes through the GUI
    // kit, which must run first; QT_QPA_PLATFORM=offscreen needs no display.
    kiv::gui::start(argc, argv);

    kiv::SQL sql;
    sql.New();
    sql.lShowMsgs = false; // failures go to stderr here, not into boxes

    if (!sql.Connect(argv[1], argv[2], argv[3], argv[4]))
        return failed(sql, "Connect");
    if (!sql.Exec("CREATE TEMPORARY TABLE stock_item (code INT UNSIGNED PRIMARY KEY,"
                  " description VARCHAR(40) NOT NULL, location VARCHAR(10) NOT NULL,"
                  " stock INT NOT NULL, price DECIMAL(16,2) NOT NULL)"))
        return failed(sql, "CREATE TABLE");

    kiv::ColumnMap item;
    item.set("code", kiv::Value::number(1001))
        .set("description", "Hex bolt M8x40, zinc plated")
        .set("location", "A-01-03")
        .set("stock", kiv::Value::number(250))
        .set("price", kiv::Decimal::parse("0.35").value());
    if (!sql.Insert("stock_item", item))
        return failed(sql, "Insert");
    std::cout << "inserted " << sql.AffectedRows() << " row\n";

    // Select opens the rows as a work area under the alias; the object
    // hands it out by that alias.
    if (!sql.Select("SELECT * FROM stock_item ORDER BY code", "items"))
        return failed(sql, "Select");
    for (kiv::WorkArea* rows = sql.Area("items"); !rows->eof(); rows->skip()) {
        std::cout << rows->field("code").number().toText() << " | " << rows->field("description").text() << " | "
                  << rows->field("location").text() << " | " << rows->field("stock").number().toText() << " | "
                  << rows->field("price").number().toText() << '\n';
    }

    sql.Destroy(); // closes the work area, then the connection
    return 0;
}
