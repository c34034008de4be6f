#include "app.h"

#include "guikit/gui_kit.h"

#include <vector>

namespace kiv::app {

void MAIN_SETCON_ACTION()
{
    ConnectionSettings& settings = connectionSettings();
    const Value limit = Value::number(32);
    const std::vector<gui::InputField> fields{
        {"Server:", Value(settings.server), limit, false},
        {"User:", Value(settings.user), limit, false},
        {"Database", Value(settings.database), limit, false},
        {"Password", Value(settings.password), limit, true},
    };
    const std::vector<Value> results = gui::inputDialog("Set Connection Params", fields);
    if (results.size() != fields.size() || results[0].isAbsent())
        return;

    // Kept exactly as typed; only the next start trims what the files hold.
    settings.server = std::string(results[0].textOrEmpty());
    settings.user = std::string(results[1].textOrEmpty());
    settings.database = std::string(results[2].textOrEmpty());
    settings.password = std::string(results[3].textOrEmpty());

    writeSettingFile(kServerFile, settings.server, false);
    writeSettingFile(kUserFile, settings.user, false);
    writeSettingFile(kDatabaseFile, settings.database, false);
    writeSettingFile(kPasswordFile, settings.password, true);
}

} // namespace kiv::app
