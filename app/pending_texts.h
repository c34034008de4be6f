/*
 * Builds user messages in Spanish when the process language is ES and in English otherwise, then
 * puts the caller's arguments in place of %1 and %2.
 */
#pragma once
// TEMPORARY: replaced by the text table at merge.
#include "kivsql/process_language.h"
#include <string>
namespace kiv::app {
enum class PendingText { CreateTableLoses, DeleteLoses, TableMissing, NoSettings };
inline std::string pendingText(PendingText id, std::string a = {}, std::string b = {})
{
    const bool es = isLanguage(processLanguage(), "ES");
    std::string t;
    switch (id) {
    case PendingText::CreateTableLoses:
        t = es ? "Se borrar\u00e1n la tabla y todas sus filas." : "The table and every row in it will be deleted.";
        break;
    // With a = 12 and b = Nail the English text reads: The item 12 "Nail" will be deleted.
    case PendingText::DeleteLoses:
        t = es ? "Se borrar\u00e1 el art\u00edculo %1 \u00ab%2\u00bb." : "The item %1 \"%2\" will be deleted.";
        break;
    // The quoted caption is English in both languages because it must match the button label in
    // defineMainWindow(); the same holds for NoSettings.
    case PendingText::TableMissing:
        t = es ? "La tabla de existencias todav\u00eda no existe: pulse \"Create Table\" para crearla."
               : "The stock table does not exist yet: press \"Create Table\" to create it.";
        break;
    case PendingText::NoSettings:
        t = es ? "Todav\u00eda no hay ning\u00fan servidor configurado: pulse \"Set Connection Params\" para "
                 "configurarlo."
               : "No server is set yet: press \"Set Connection Params\" to set one.";
        break;
    }
    // A text without the mark stays as it is, so only DeleteLoses uses a and b.
    if (auto at = t.find("%1"); at != std::string::npos)
        t.replace(at, 2, a);
    if (auto at = t.find("%2"); at != std::string::npos)
        t.replace(at, 2, b);
    return t;
}
} // namespace kiv::app
