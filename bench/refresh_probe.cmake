# The refresh probe (refresh_probe.cpp), one file against the program's
# libraries. Included by this folder's CMakeLists.txt, and by scripts/bench.sh
# into an earlier commit's sources, to build the same probe there.
add_executable(kiv_refresh_probe refresh_probe.cpp)
target_link_libraries(kiv_refresh_probe PRIVATE kiv::app kiv::guikit kiv_guikit_widgets Qt6::Widgets kiv_warnings)
