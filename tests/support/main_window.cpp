/*
 * Defines the window named Main if there is none yet, so a repeated call does nothing.
 */
#include "support/main_window.h"

#include "kivsql/gui_kit.h"

namespace kivtest {

void defineMainWindowOnce()
{
    if (kiv::gui::isWindowDefined("Main"))
        return;
    kiv::gui::defineWindow("Main", kiv::gui::WindowKind::Main, "KIV SQL Test", {0, 0, 420, 300});
    kiv::gui::endDefinition("Main");
}

} // namespace kivtest
