#pragma once

// Comparing byte strings that may be megabytes long.

#include <string>
#include <string_view>

namespace kivtest {

// Where `got` first differs from `want` ("byte 70000 is 0x00 instead of
// 0xFB", or the two sizes), readable whatever their length; "" when equal.
std::string firstDifference(std::string_view got, std::string_view want);

} // namespace kivtest
