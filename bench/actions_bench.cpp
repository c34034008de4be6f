// The actions benchmark: the stock window's actions on the program and on a
// Qt program doing the same work, against a server with TLS behind the
// benchmark's own delay proxy (0, 10 and 50 ms round trip by default). The
// parent loads the table and runs each side at each delay in a child process
// of its own, interleaved (the order of the delays, of the sides and of the
// actions rotates from run to run). Every child starts its program, opens
// the stock list (the cold connect) and runs the five actions on it, through
// a proxy of its own, in several rounds (the order rotating from round to
// round). See scripts/bench.sh.
//
//   kiv_actions_bench [--runs R] [--rounds K] [--delays MS,MS,...] [--rows N]
//                     [--baseline FILE] [--write-baseline FILE [--note TEXT]]
//   (--delays: the added delay each way, in ms; --write-baseline records the
//   runs at 0 ms as the baseline instead of checking the targets)
//   kiv_actions_bench --child program|qt --delay-us D --order ACTION,...
//
// Besides the test server's variables (see bench_server.h), the server's
// TCP port in KIVBENCH_TLS_PORT and its CA file in KIVBENCH_CA; the
// program's TLS options come from the option file in KIVSQL_OPTION_FILE.

#include "action_timer.h"
#include "actions_report.h"
#include "actions_route.h"
#include "bench_server.h"
#include "child_run.h"
#include "delay_proxy.h"
#include "raw_connection.h"
#include "table_loader.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv::bench {

namespace {

struct Options {
    int runs = 7;
    int rounds = 3; // of the five actions, in each child
    std::vector<int> delaysMs{0, 5, 25};
    int rows = 1000;
    std::string baseline;      // the file the target at 0 ms compares with
    std::string writeBaseline; // write the runs at 0 ms there instead of checking
    std::string note;          // for the written baseline's comment
};

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set (run scripts/bench.sh actions)");
    return value;
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        parts.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

QtMessageHandler qtMessages = nullptr;

// The offscreen platform says, for every window and box shown, that it
// cannot raise it or pass its size hints on; Qt's other messages go on.
void dropOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support raise()")
        || message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    qtMessages(type, context, message);
}

int runAsChild(int argc, char** argv)
{
    qtMessages = qInstallMessageHandler(dropOffscreenNotices);
    const ActionsSide side = std::strcmp(argv[2], "program") == 0 ? ActionsSide::Program : ActionsSide::Qt;
    if (side == ActionsSide::Qt && std::strcmp(argv[2], "qt") != 0)
        throw std::runtime_error(std::string("unknown side ") + argv[2]);
    long delayMicros = -1;
    std::vector<StockAction> order;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--delay-us") == 0)
            delayMicros = std::stol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--order") == 0)
            for (const std::string& key : split(argv[i + 1]))
                order.push_back(actionFromKey(key));
    }
    if (delayMicros < 0 || order.empty())
        throw std::runtime_error("usage: kiv_actions_bench --child program|qt --delay-us D --order ACTION,...");

    const BenchServer server = BenchServer::fromEnvironment();
    const auto serverPort = static_cast<unsigned>(std::stoul(environment("KIVBENCH_TLS_PORT")));
    DelayProxy proxy(serverPort, std::chrono::microseconds(delayMicros));
    const std::unique_ptr<ActionsRoute> route =
        side == ActionsSide::Program ? makeProgramActions(argc, argv, server, proxy.port())
                                     : makeQtActions(argc, argv, server, proxy.port(), environment("KIVBENCH_CA"));
    const std::vector<ActionMeasure> measures = timeActions(*route, proxy, order);
    proxy.stop();
    std::printf("measures=%zu\n", measures.size());
    for (std::size_t i = 0; i < measures.size(); ++i)
        std::printf("m%zu=%s %.9f %d %d\n", i, actionKey(measures[i].action), measures[i].seconds,
                    measures[i].roundTrips, measures[i].connections);
    std::fflush(stdout);
    // Tearing the windows and the connections down is no part of any
    // action; a pooled connection left open is closed by the kernel.
    std::_Exit(0);
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue)
            options.runs = std::stoi(argv[++i]);
        else if (arg == "--rounds" && hasValue)
            options.rounds = std::stoi(argv[++i]);
        else if (arg == "--rows" && hasValue)
            options.rows = std::stoi(argv[++i]);
        else if (arg == "--delays" && hasValue) {
            options.delaysMs.clear();
            for (const std::string& ms : split(argv[++i]))
                options.delaysMs.push_back(std::stoi(ms));
        } else if (arg == "--baseline" && hasValue)
            options.baseline = argv[++i];
        else if (arg == "--write-baseline" && hasValue)
            options.writeBaseline = argv[++i];
        else if (arg == "--note" && hasValue)
            options.note = argv[++i];
        else
            throw std::runtime_error("usage: kiv_actions_bench [--runs R] [--rounds K] [--delays MS,...] [--rows N] "
                                     "[--baseline FILE] [--write-baseline FILE [--note TEXT]]");
    }
    if (options.runs < 1 || options.rounds < 1 || options.rows < 8 || options.delaysMs.empty()
        || std::any_of(options.delaysMs.begin(), options.delaysMs.end(), [](int ms) { return ms < 0; }))
        throw std::runtime_error("--runs and --rounds must be at least 1, --rows at least 8, the delays 0 or more");
    if (options.baseline.empty() && options.writeBaseline.empty())
        throw std::runtime_error("give --baseline FILE, or --write-baseline FILE to record one");
    if (!options.writeBaseline.empty()
        && std::find(options.delaysMs.begin(), options.delaysMs.end(), 0) == options.delaysMs.end())
        throw std::runtime_error("--write-baseline needs the delay 0 among --delays");
    return options;
}

int runAsParent(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    // Read first: a run must not end without its check.
    ActionsBaseline baseline{};
    if (options.writeBaseline.empty())
        baseline = readBaseline(options.baseline);
    environment("KIVBENCH_TLS_PORT");
    environment("KIVBENCH_CA");
    {
        RawConnection db(BenchServer::fromEnvironment());
        ensureStockRows(db, static_cast<std::size_t>(options.rows));
        db.exec("SELECT * FROM kivtest ORDER BY code");
    }

    const std::string self = ownDirectory() + "kiv_actions_bench";
    std::vector<DelayRuns> delays(options.delaysMs.size());
    for (std::size_t i = 0; i < delays.size(); ++i)
        delays[i].oneWayMs = options.delaysMs[i];
    constexpr std::size_t kSides = std::size(kActionsSides);
    for (int run = 0; run < options.runs; ++run) {
        std::string order;
        for (int round = 0; round < options.rounds; ++round)
            for (std::size_t i = 0; i < std::size(kStockActions); ++i)
                order +=
                    std::string(order.empty() ? "" : ",")
                    + actionKey(kStockActions[(i + static_cast<std::size_t>(run + round)) % std::size(kStockActions)]);
        for (std::size_t d = 0; d < delays.size(); ++d) {
            DelayRuns& delay = delays[(d + static_cast<std::size_t>(run)) % delays.size()];
            for (std::size_t s = 0; s < kSides; ++s) {
                const ActionsSide side = kActionsSides[(s + d + static_cast<std::size_t>(run)) % kSides];
                const ChildRun child = runChild({self, "--child", sideKey(side), "--delay-us",
                                                 std::to_string(delay.oneWayMs * 1000), "--order", order});
                std::string line;
                const auto count = static_cast<std::size_t>(child.number("measures"));
                for (std::size_t i = 0; i < count; ++i) {
                    std::istringstream words(child.at("m" + std::to_string(i)));
                    std::string key;
                    ActionMeasure measure;
                    if (!(words >> key >> measure.seconds >> measure.roundTrips >> measure.connections))
                        throw std::runtime_error("the child's measure " + std::to_string(i) + " is not readable");
                    measure.action = actionFromKey(key);
                    delay.of(side, measure.action).push_back(measure);
                    char part[64];
                    std::snprintf(part, sizeof part, " %s %.1f/%d", key.c_str(), measure.seconds * 1e3,
                                  measure.roundTrips);
                    line += part;
                }
                std::fprintf(stderr, "  run %d, %2d ms round trip, %-7s (ms/round trips)%s\n", run + 1,
                             2 * delay.oneWayMs, sideKey(side), line.c_str());
            }
        }
    }

    if (!options.writeBaseline.empty()) {
        const auto zero =
            std::find_if(delays.begin(), delays.end(), [](const DelayRuns& d) { return d.oneWayMs == 0; });
        writeBaseline(options.writeBaseline, *zero, options.runs, options.rounds, options.note);
        printActionsReport(delays, options.rows, options.runs, options.rounds, nullptr, options.writeBaseline);
        std::printf("\nBaseline written to %s; no target checked.\n", options.writeBaseline.c_str());
        return 0;
    }
    return printActionsReport(delays, options.rows, options.runs, options.rounds, &baseline, options.baseline) ? 0 : 3;
}

} // namespace

} // namespace kiv::bench

int main(int argc, char** argv)
{
    try {
        if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
            return kiv::bench::runAsChild(argc, argv);
        return kiv::bench::runAsParent(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiv_actions_bench: %s\n", error.what());
        return 1;
    }
}
