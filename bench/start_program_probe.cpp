// The program's start-up up to its painted main window: what MAIN does
// before it waits in the event loop (activate paints the window, then runs
// the loop; show paints it the same way and returns). Prints the monotonic
// time at which the window had been painted, for the benchmark to subtract
// the time it started this process.

#include "bench_clock.h"

#include "app.h"

#include "kivsql/gui_kit.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kiv::gui::start(argc, argv);
    kiv::app::startUp();
    kiv::gui::show("Main");
    const long long painted = kiv::bench::monotonicNanos();
    std::printf("painted=%lld\npeak=%ld\n", painted, kiv::bench::peakResidentKib());
    std::fflush(stdout);
    std::_Exit(0);
}
