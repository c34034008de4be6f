/*
 * Starts the GUI kit and the program, then points the program's connection settings at the
 * benchmark's server. The platform is chosen before gui::start, where it takes effect.
 */
#include "program_start.h"

#include "routes.h"

#include "app.h"

#include "kivsql/gui_kit.h"

namespace kiv::bench {

void startProgram(int& argc, char** argv, const BenchServer& server, const std::string& serverSetting)
{
    useOffscreenPlatformByDefault();
    gui::start(argc, argv);
    app::startUp();
    app::ConnectionSettings& settings = app::connectionSettings();
    settings.server = serverSetting;
    settings.user = server.user;
    settings.password = server.password;
    settings.database = server.database;
}

} // namespace kiv::bench
