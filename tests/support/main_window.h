#pragma once

// The main window a test of the SQL class needs: the class's message window
// and boxes are owned by it, so one must exist. Defined once per test
// program, never shown.

namespace kivtest {

void defineMainWindowOnce();

} // namespace kivtest
