#pragma once

// The program started as its entry point starts it, on the offscreen
// platform unless another one was chosen, with connection settings for the
// benchmark's server: the start of every route that drives the program.

#include "bench_server.h"

#include <string>

namespace kiv::bench {

// `serverSetting`: the server as the program's settings name it
// ("localhost" for the server's unix socket, or "127.0.0.1:port").
void startProgram(int& argc, char** argv, const BenchServer& server, const std::string& serverSetting = "localhost");

} // namespace kiv::bench
