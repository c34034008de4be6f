#pragma once

// The one way the driver writes a number of seconds, so that no box says
// "2.5 s" in one sentence and "2,5 s" in the next. The driver's sentences
// themselves are in the table of texts (core/text_table.h).

#include <chrono>
#include <string>

namespace kiv::sqltab {

// A number of seconds as the driver's texts show it: whole seconds without
// decimals, otherwise rounded up to tenths with the process language's
// decimal sign ("2.5" or "2,5").
std::string secondsText(std::chrono::milliseconds duration);

} // namespace kiv::sqltab
