/*
 * Selects Qt's offscreen platform unless QT_QPA_PLATFORM is already set; it has to run before the
 * QApplication is created.
 */
#include "routes.h"

#include <cstdlib>

namespace kiv::bench {

void useOffscreenPlatformByDefault() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }

} // namespace kiv::bench
