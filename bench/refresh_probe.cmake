# The refresh probe (refresh_probe.cpp) against the program's libraries and
# the benchmark's clock and painting. Included by this folder's
# CMakeLists.txt, and by scripts/bench.sh into an earlier commit's sources, to
# build the same probe there.
add_executable(kiv_refresh_probe refresh_probe.cpp stopwatch.cpp bench_clock.cpp grid_paint.cpp)
target_link_libraries(kiv_refresh_probe PRIVATE kiv::app kiv::guikit kiv_guikit_widgets Qt6::Widgets kiv_warnings)
target_include_directories(kiv_refresh_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
