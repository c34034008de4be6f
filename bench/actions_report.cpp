/*
 * Turns the timed runs of each delay into a printed table, a list of targets met or missed, and
 * the baseline file that later runs are compared with. Every time shown is a median over the runs,
 * with their spread beside it in the table. writeBaseline saves the medians at 0 ms and
 * readBaseline loads them into arrays indexed by the action's value, where a negative number marks
 * an action the file lacks. printActionsReport prints the table first; given a baseline, it then
 * judges the program against Qt's route at 50 ms round trip and against the scaled baseline at 0
 * ms.
 */
#include "actions_report.h"

#include "results_table.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kiv::bench {

namespace {

// At 50 ms round trip, an action may take this much of Qt's route's time.
constexpr double kRemoteLimit = 1.30;
// Delays are kept one way, so the runs at 50 ms round trip are found by 25, and the texts print
// twice this value.
constexpr int kRemoteOneWayMs = 25;

// At 0 ms, each action's median on the program against the baseline's,
// scaled by how long Qt's route took for the five actions then and now (the
// repeated ones; the list is opened once a run): Qt's route gauges the
// machine's speed of the moment, and on the development machine a whole run
// can be 10-50% slower or faster than the next. Two batches of 7 runs of 3
// rounds of the same program, on that machine while others built beside it,
// came out up to 35% apart on an action, and up to 14% after the scaling:
// hence 25%.
constexpr double kBaselineTolerance = 0.25;

// Unlike kStockActions this includes OpenList, which gets a table row and a baseline target but
// stays out of Qt's gauge and of the 50 ms targets.
constexpr StockAction kAllActions[] = {StockAction::OpenList, StockAction::Add,       StockAction::Modify,
                                       StockAction::Delete,   StockAction::PricePlus, StockAction::Update};

// The enum's value is the slot in the baseline arrays. Reordering StockAction moves the slots but
// leaves baseline files valid, as those go by key.
std::size_t index(StockAction action) { return static_cast<std::size_t>(action); }

std::vector<double> secondsOf(const std::vector<ActionMeasure>& runs)
{
    std::vector<double> values;
    for (const ActionMeasure& run : runs)
        values.push_back(run.seconds);
    return values;
}

double medianSeconds(const std::vector<ActionMeasure>& runs) { return median(secondsOf(runs)); }

// "11", or "11-12" when the runs did not all make the same number.
std::string countText(const std::vector<ActionMeasure>& runs, int ActionMeasure::*count)
{
    if (runs.empty())
        return "-";
    // The member pointer picks the field, so round trips and connections share this code: runs of
    // 12, 11 and 12 give "11-12", three runs of 11 give "11".
    int low = runs.front().*count;
    int high = low;
    for (const ActionMeasure& run : runs) {
        low = std::min(low, run.*count);
        high = std::max(high, run.*count);
    }
    return low == high ? std::to_string(low) : std::to_string(low) + "-" + std::to_string(high);
}

std::string timeText(const std::vector<ActionMeasure>& runs)
{
    // The minimum and maximum below are dereferenced, which needs at least one run.
    if (runs.empty())
        return "-";
    const std::vector<double> values = secondsOf(runs);
    char text[64];
    // Times are held in seconds and shown in milliseconds: 0.010, 0.012 and 0.015 print as 12.0 ms
    // (10.0-15.0).
    std::snprintf(text, sizeof text, "%7.1f ms (%.1f-%.1f)", median(values) * 1e3,
                  *std::min_element(values.begin(), values.end()) * 1e3,
                  *std::max_element(values.begin(), values.end()) * 1e3);
    return text;
}

std::string grouped(int n)
{
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 100000 gets one at i = 3,
        // giving 100,000. At i = 0 six are left as well, hence the first test.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

struct Target {
    std::string what;
    double ratio; // negative: not measured
    double limit;
};

} // namespace

const char* sideKey(ActionsSide side) { return side == ActionsSide::Program ? "program" : "qt"; }

ActionsBaseline readBaseline(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read the baseline " + path);
    ActionsBaseline baseline;
    // Actions the file does not list keep -1. Accepted figures are above zero, so the two cannot
    // be confused.
    baseline.program.fill(-1);
    baseline.qt.fill(-1);
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        // Without a "#", find gives npos and substr keeps the whole line. A comment after the
        // figures is cut off as well.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string key;
        // Blank and comment lines hold no word and are skipped, but they have been counted, so the
        // number in an error matches the file.
        if (!(words >> key))
            continue;
        double program = 0;
        double qt = 0;
        std::string more;
        // Refuses a missing figure, a fourth word and a figure not above zero; the report later
        // divides by these values.
        if (!(words >> program >> qt) || (words >> more) || program <= 0 || qt <= 0)
            throw std::runtime_error(path + ":" + std::to_string(number)
                                     + ": not \"action program-seconds qt-seconds\"");
        // An unknown key throws from here. When an action is listed twice, the later line wins.
        const StockAction action = actionFromKey(key);
        baseline.program[index(action)] = program;
        baseline.qt[index(action)] = qt;
    }
    return baseline;
}

void writeBaseline(const std::string& path, const DelayRuns& zero, int runs, int rounds, const std::string& note)
{
    // Opening truncates the file, so the previous baseline is gone before the first new line is
    // written.
    std::ofstream file(path, std::ios::trunc);
    if (!file)
        throw std::runtime_error("cannot write the baseline " + path);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    std::string comment = "The baseline of the target at 0 ms of scripts/bench.sh's actions section: no action of "
                          "the program slower than here. Medians of "
                          + std::to_string(runs) + " interleaved runs of " + std::to_string(rounds)
                          + " rounds each at 0 ms added delay (TLS through the benchmark's proxy), measured on " + date
                          + ". " + note + (note.empty() ? "" : " ")
                          + "The check scales the program's times by how long Qt's route, run beside it, took for "
                            "the five actions together then and now (the machine's speed of the moment), so both "
                            "are kept: action, program s, Qt's route s.";
    // Splitting into words also flattens line breaks inside note, so none of its text can start a
    // line without "#" and be read as a row.
    std::istringstream words(comment);
    std::string word;
    std::string line = "#";
    while (words >> word) {
        // The 1 is the space before the word: a line of 70 characters still takes a word of 7,
        // making 78, while a word of 8 starts a new line.
        if (line.size() + 1 + word.size() > 78) {
            file << line << "\n";
            line = "#";
        }
        line += " " + word;
    }
    file << line << "\n";
    for (StockAction action : kAllActions) {
        const double program = medianSeconds(zero.of(ActionsSide::Program, action));
        const double qt = medianSeconds(zero.of(ActionsSide::Qt, action));
        char row[96];
        // Key, program, Qt's route is the order readBaseline expects; six decimals of a second
        // keep microseconds.
        std::snprintf(row, sizeof row, "%-10s %.6f %.6f\n", actionKey(action), program, qt);
        file << row;
    }
    if (!file)
        throw std::runtime_error("cannot write the baseline " + path);
}

bool printActionsReport(const std::vector<DelayRuns>& delays, int rows, int runs, int rounds,
                        const ActionsBaseline* baseline, const std::string& baselinePath)
{
    std::printf("\nActions against a server elsewhere: TLS through the benchmark's delay proxy, kivtest of %s rows.\n"
                "Medians (min-max) over %d interleaved runs, each a process that opens the stock list (the first\n"
                "action after start-up: the cold connect, on both routes) and then runs the five actions %d times,\n"
                "from the button press to the \"Done!\" box and the list behind it painted (Update: to the list\n"
                "painted); round trips and new connections of each action, counted at the proxy (program / Qt).\n\n",
                grouped(rows).c_str(), runs, rounds);
    std::printf("%-10s %-26s %-27s %-27s %6s %11s %9s\n", "round trip", "action", "program", "Qt's route", "ratio",
                "trips", "conns");
    // Both point into delays and stay null when that delay was not run; the targets that need it
    // are then listed as not measured.
    const DelayRuns* remote = nullptr;
    const DelayRuns* local = nullptr;
    for (const DelayRuns& delay : delays) {
        if (delay.oneWayMs == kRemoteOneWayMs)
            remote = &delay;
        if (delay.oneWayMs == 0)
            local = &delay;
        // The round trip is printed on the first row of each delay only.
        bool first = true;
        for (StockAction action : kAllActions) {
            const auto& program = delay.of(ActionsSide::Program, action);
            const auto& qt = delay.of(ActionsSide::Qt, action);
            const std::string trips =
                countText(program, &ActionMeasure::roundTrips) + " / " + countText(qt, &ActionMeasure::roundTrips);
            const std::string conns =
                countText(program, &ActionMeasure::connections) + " / " + countText(qt, &ActionMeasure::connections);
            // A side without runs shows as 0.00x, with no median taken of an empty list.
            const double ratio = program.empty() || qt.empty() ? 0 : medianSeconds(program) / medianSeconds(qt);
            std::printf("%-10s %-26s %-27s %-27s %5.2fx %11s %9s\n",
                        first ? (std::to_string(2 * delay.oneWayMs) + " ms").c_str() : "", actionLabel(action),
                        timeText(program).c_str(), timeText(qt).c_str(), ratio, trips.c_str(), conns.c_str());
            first = false;
        }
    }

    // Without a baseline nothing is judged, the 50 ms targets included, and the result counts as
    // success.
    if (!baseline)
        return true;

    std::vector<Target> targets;
    for (StockAction action : kStockActions) {
        // The ratio starts at -1 and is replaced only if the 50 ms delay was run, so the target is
        // listed either way.
        Target target{std::string(actionLabel(action)) + " vs Qt's route at " + std::to_string(2 * kRemoteOneWayMs)
                          + " ms round trip",
                      -1, kRemoteLimit};
        if (remote)
            target.ratio = medianSeconds(remote->of(ActionsSide::Program, action))
                           / medianSeconds(remote->of(ActionsSide::Qt, action));
        targets.push_back(target);
    }
    std::vector<std::string> notes;
    if (remote) {
        char note[160];
        std::snprintf(note, sizeof note,
                      "Open list at %d ms round trip, the first action (cold connect), may pay its connect: "
                      "%.2fx, no target",
                      2 * kRemoteOneWayMs,
                      medianSeconds(remote->of(ActionsSide::Program, StockAction::OpenList))
                          / medianSeconds(remote->of(ActionsSide::Qt, StockAction::OpenList)));
        notes.emplace_back(note);
    }
    // Qt's route's five actions together, now and in the baseline.
    double gaugeNow = 0;
    double gaugeThen = 0;
    for (StockAction action : kStockActions) {
        if (local)
            gaugeNow += medianSeconds(local->of(ActionsSide::Qt, action));
        // One action missing from the baseline turns the sum into -1, and the second test keeps it
        // there: a sum of fewer actions could not be compared with gaugeNow. Five entries of 0.010
        // give 0.050.
        gaugeThen = baseline->qt[index(action)] > 0 && gaugeThen >= 0 ? gaugeThen + baseline->qt[index(action)] : -1;
    }
    // The scaling needs Qt's route both now and then; lacking either, all the 0 ms targets stay at
    // -1.
    const bool gauged = local && gaugeThen > 0;
    if (gauged) {
        char note[160];
        std::snprintf(note, sizeof note,
                      "Qt's route, its five actions together at 0 ms: %.1f ms, baseline %.1f ms (%.2fx)",
                      gaugeNow * 1e3, gaugeThen * 1e3, gaugeNow / gaugeThen);
        notes.emplace_back(note);
    }
    for (StockAction action : kAllActions) {
        const double then = baseline->program[index(action)];
        Target target{std::string(actionLabel(action)) + " at 0 ms vs baseline (Qt-scaled)", -1,
                      1 + kBaselineTolerance};
        if (gauged) {
            const double now = medianSeconds(local->of(ActionsSide::Program, action));
            // Divides out the machine's speed: an action at 110 ms against 100 ms is 1.10x, but if
            // Qt's route also went from 50 ms to 55 ms the result is 1.00x, within the limit of
            // 1.25.
            target.ratio = (now / then) / (gaugeNow / gaugeThen);
            char note[160];
            std::snprintf(note, sizeof note, "%s at 0 ms: %.1f ms, baseline %.1f ms (%.2fx)", actionLabel(action),
                          now * 1e3, then * 1e3, now / then);
            notes.emplace_back(note);
        }
        targets.push_back(target);
    }

    std::printf("\n");
    for (const std::string& note : notes)
        std::printf("%s\n", note.c_str());
    bool allMet = true;
    std::printf("\nTargets (at 0 ms: the baseline %s, within %.0f%%):\n", baselinePath.c_str(),
                kBaselineTolerance * 100);
    for (const Target& target : targets) {
        const bool measured = target.ratio >= 0;
        // A target not measured counts as not met, so a run that skips a delay cannot pass. The
        // loop goes on after a miss so that each target is printed.
        const bool met = measured && target.ratio <= target.limit;
        allMet = allMet && met;
        if (measured)
            std::printf("  %-60s %5.2fx  (<= %.2fx)  %s\n", target.what.c_str(), target.ratio, target.limit,
                        met ? "met" : "MISSED");
        else
            std::printf("  %-60s %6s  (<= %.2fx)  NOT MEASURED\n", target.what.c_str(), "-", target.limit);
    }
    return allMet;
}

} // namespace kiv::bench
