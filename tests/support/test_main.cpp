// gtest main for every test executable: the GUI kit on Qt's offscreen
// platform, so that tests drive the real widgets without a display.

#include "kivsql/gui_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kiv::gui::start(argc, argv);
    return RUN_ALL_TESTS();
}
