#include "app.h"
#include "scoped_sql.h"
#include "stock_columns.h"

#include "core/text_table.h"
#include "kivsql/gui_kit.h"

namespace kiv::app {

void MAIN_CREATE_TABLE_ACTION()
{
    // Asked before anything is sent: there is no statement to count the rows
    // that would go, so the line says that all of them do. Enter answers No.
    const std::string question = "Create table 'kivtest' on database '" + connectionSettings().database + "'?\n\n"
                                 + text(TextId::CreateTableLoses);
    if (!gui::askYesNo(Value(question), Value("Confirm"), gui::DefaultAnswer::No))
        return;

    ScopedSql sql(ScopedSql::Ending::Disconnect);
    if (!sql.connect())
        return;
    if (!sql->Exec("DROP TABLE IF EXISTS kivtest"))
        return;
    if (!sql->Exec(stock::kCreateTable))
        return;
    sql.end();
    showDone();
}

} // namespace kiv::app
