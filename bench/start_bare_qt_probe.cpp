// The yardstick for the program's start-up: a bare Qt program that paints
// a window of the main window's size with three buttons, and prints the
// monotonic time at which it had been painted.

#include "bench_clock.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare");
    window.resize(534, 311);
    const char* captions[] = {"Set Connection Params", "Create Table", "Test Library"};
    for (int i = 0; i < 3; ++i)
        (new QPushButton(captions[i], &window))->setGeometry(200, 70 + 50 * i, 160, 28);
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    const long long painted = kiv::bench::monotonicNanos();
    std::printf("painted=%lld\npeak=%ld\n", painted, kiv::bench::peakResidentKib());
    std::fflush(stdout);
    std::_Exit(0);
}
