#include "app.h"

#include "core/text_table.h"
#include "kivsql/gui_kit.h"
#include "kivsql/sql.h"

#include <vector>

namespace kiv::app {

void MAIN_SETCON_ACTION()
{
    ConnectionSettings& settings = connectionSettings();
    // What the server takes: MariaDB's user names hold up to 128 characters
    // and database names up to 64; a password has no limit of its own there,
    // and generated ones run long. The server setting has room for a list of
    // a few servers with their ports.
    const std::vector<gui::InputField> fields{
        {"Server:", Value(settings.server), Value::number(kServerSettingLength), false},
        {"User:", Value(settings.user), Value::number(kUserNameLength), false},
        {"Database", Value(settings.database), Value::number(kDatabaseNameLength), false},
        {"Password", Value(settings.password), Value::number(kPasswordLength), true},
    };
    // A server setting that every connect would refuse (a port that is no
    // port, an empty entry of a list) is not saved: the dialog says why and
    // stays open with what was typed.
    const gui::InputCheck check = [](const std::vector<Value>& values, std::size_t& field) {
        field = 0;
        return values.empty() ? std::string() : SQL::ServerSettingError(values[0].textOrEmpty());
    };
    const std::vector<Value> results = gui::inputDialog("Set Connection Params", fields, check);
    if (results.size() != fields.size() || results[0].isAbsent())
        return;
    markSettingsSet();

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
