#include "app.h"

#include "core/text_table.h"
#include "kivsql/gui_kit.h"

#include <vector>

namespace kiv::app {

void MAIN_SETCON_ACTION()
{
    ConnectionSettings& settings = connectionSettings();
    const Value limit = Value::number(32);
    // Room for a list of a few servers with their ports.
    const Value serverLimit = Value::number(255);
    const std::vector<gui::InputField> fields{
        {"Server:", Value(settings.server), serverLimit, false},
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

    struct SettingFile {
        const char* name;
        const std::string& value;
        bool isPassword;
    };
    const SettingFile files[] = {
        {kServerFile, settings.server, false},
        {kUserFile, settings.user, false},
        {kDatabaseFile, settings.database, false},
        {kPasswordFile, settings.password, true},
    };
    // The new settings hold for this run either way; the user must learn that
    // the next start will not find them, or it would connect with old or
    // empty ones without a word of why.
    std::string failures;
    for (const SettingFile& file : files) {
        std::string reason;
        if (writeSettingFile(file.name, file.value, file.isPassword, reason))
            continue;
        if (!failures.empty())
            failures += '\n';
        failures += text(TextId::SettingNotSavedTo, file.name, reason);
    }
    if (!failures.empty())
        gui::showExclamation(Value(failures), Value(std::string()));
}

} // namespace kiv::app
