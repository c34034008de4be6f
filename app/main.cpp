/*
 * Brings the program up and runs it until the main window closes. MAIN starts the GUI kit, startUp
 * prepares language, texts, settings and window in that order, and the buttons then call the
 * actions. Exceptions that reach MAIN go to gui::fatalError.
 */
#include "app.h"

#include "core/text_table.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"

#include <exception>
#include <string>

namespace kiv::app {

void showDone() { gui::showInfo(Value("Done!"), Value(std::string())); }

void defineMainWindow()
{
    const gui::Font font{"Arial", 9, false};
    gui::defineWindow("Main", gui::WindowKind::Main, "KIV SQL Test", {198, 370, 550, 350});
    gui::defineButton("Main", "TEST", "Test Library", {170, 200, 100, 28}, font, [] { MAIN_TEST_ACTION(); });
    gui::defineButton("Main", "CREATE_TABLE", "Create Table", {120, 200, 100, 28}, font,
                      [] { MAIN_CREATE_TABLE_ACTION(); });
    gui::defineButton("Main", "LOGIN", "Set Connection Params", {70, 170, 160, 28}, font, [] { MAIN_SETCON_ACTION(); });
    gui::endDefinition("Main");
}

void startUp()
{
    // Two blanks: the kit has no language of its own and follows the process's.
    gui::setLanguageOverride("  ");
    setProcessLanguage("ES");
    gui::loadTexts();
    // Loaded before the window is activated, so the first click already finds the stored settings.
    loadConnectionSettings();
    defineMainWindow();
    gui::center("Main");
}

int MAIN(int argc, char** argv)
{
    try {
        gui::start(argc, argv);
        startUp();
        gui::activate("Main");
    } catch (const std::exception& error) {
        gui::fatalError(error.what());
    } catch (...) {
        // A thrown object that is no std::exception has no what() to show, so a general text is
        // used.
        gui::fatalError(text(TextId::UnknownError));
    }
    return 0;
}

} // namespace kiv::app
