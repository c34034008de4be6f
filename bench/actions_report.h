#pragma once

// The report of the actions benchmark: per delay, each action's median time
// on the program and on Qt's route, with the spread of the runs and the
// round trips and new connections each made; then the targets. The baseline
// of the program before connection reuse, which the target at 0 ms compares
// with, is a small text file (bench/actions_baseline.txt).

#include "action_timer.h"

#include <array>
#include <string>
#include <vector>

namespace kiv::bench {

enum class ActionsSide { Program, Qt };
inline constexpr ActionsSide kActionsSides[] = {ActionsSide::Program, ActionsSide::Qt};

const char* sideKey(ActionsSide side); // its name on the child's command line

// Every run of one delay, by side and by action (StockAction's value).
struct DelayRuns {
    int oneWayMs = 0;
    std::array<std::array<std::vector<ActionMeasure>, kActionCount>, std::size(kActionsSides)> runs;

    std::vector<ActionMeasure>& of(ActionsSide side, StockAction action)
    {
        return runs[static_cast<std::size_t>(side)][static_cast<std::size_t>(action)];
    }
    const std::vector<ActionMeasure>& of(ActionsSide side, StockAction action) const
    {
        return runs[static_cast<std::size_t>(side)][static_cast<std::size_t>(action)];
    }
};

// The medians at 0 ms of the program and of Qt's route measured beside it,
// by action (StockAction's value); seconds, negative where the file has none.
struct ActionsBaseline {
    std::array<double, kActionCount> program;
    std::array<double, kActionCount> qt;
};

// Throws std::runtime_error when the file cannot be read or a line is not
// "action program-seconds qt-seconds" (lines from "#" on are comments).
ActionsBaseline readBaseline(const std::string& path);
// Writes the medians of `zero` (the runs at 0 ms) with a comment that says
// how they were measured; `note` is added to it.
void writeBaseline(const std::string& path, const DelayRuns& zero, int runs, int rounds, const std::string& note);

// Prints the report to stdout, then the targets unless `baseline` is null;
// false when a target was missed or could not be checked (its delay not
// measured).
bool printActionsReport(const std::vector<DelayRuns>& delays, int rows, int runs, int rounds,
                        const ActionsBaseline* baseline, const std::string& baselinePath);

} // namespace kiv::bench
