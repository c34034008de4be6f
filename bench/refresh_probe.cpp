// The stock list's refresh as a clerk starts it, in a process of its own:
// the program's stock window shown, filled once by Update, then Update again
// over the full list (the rows read again while the old ones are shown). It
// prints "key=value" lines for kiv_grid_sort_bench, which runs it beside the
// same probe built from an earlier commit of the program.
//
//   kiv_refresh_probe
//
// Against the server of the environment (KIVTEST_USER, KIVTEST_PASSWORD,
// KIVTEST_DATABASE, the socket in MYSQL_UNIX_PORT). The probe is built from
// this file against either commit's program and benchmark helpers, so it
// uses only what both offer.

#include "bench_clock.h"
#include "grid_paint.h"
#include "stopwatch.h"

#include "app.h"
#include "stock_window.h"

#include "guikit/gui_kit_qt.h"
#include "kivsql/gui_kit.h"

#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct Timed {
    double seconds;
    double cpu;
};

Timed timedUpdate(QWidget& window)
{
    const kiv::bench::Stopwatch watch;
    kiv::app::TEST_UPDATE_ACTION();
    kiv::bench::paintNow(window);
    return {watch.seconds(), watch.cpuSeconds()};
}

int run(int argc, char** argv)
{
    namespace app = kiv::app;
    namespace gui = kiv::gui;
    if (environment("QT_QPA_PLATFORM").empty())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::start(argc, argv);
    app::startUp();
    app::ConnectionSettings& settings = app::connectionSettings();
    settings.server = "localhost";
    settings.user = environment("KIVTEST_USER");
    settings.password = environment("KIVTEST_PASSWORD");
    settings.database = environment("KIVTEST_DATABASE");
    gui::show("Main");
    app::defineStockWindow();
    gui::show(app::stock::kWindow);
    QWidget& window = *gui::widget(app::stock::kWindow);

    const Timed first = timedUpdate(window);
    const int firstRows = app::stock::rowCount();
    const Timed again = timedUpdate(window);
    const int rows = app::stock::rowCount();
    if (rows == 0 || rows != firstRows) {
        std::fprintf(stderr, "kiv_refresh_probe: listed %d rows, then %d\n", firstRows, rows);
        return 1;
    }
    std::printf("first=%.9f\nfirstCpu=%.9f\nagain=%.9f\nagainCpu=%.9f\nrows=%d\npeakKib=%ld\n", first.seconds,
                first.cpu, again.seconds, again.cpu, rows, kiv::bench::peakResidentKib());
    std::fflush(stdout);
    // Tearing down a million-row grid is not measured.
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiv_refresh_probe: %s\n", error.what());
        return 1;
    }
}
