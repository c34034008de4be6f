/*
 * Compares two byte strings and reports just their sizes or the first differing byte, so a
 * mismatch in megabytes still prints as one short line.
 */
#include "support/bytes.h"

#include <algorithm>
#include <cstdio>

namespace kivtest {

std::string firstDifference(std::string_view got, std::string_view want)
{
    if (got.size() != want.size())
        return std::to_string(got.size()) + " bytes instead of " + std::to_string(want.size());
    // The sizes are equal here, so `want` needs no end iterator.
    const auto at = std::mismatch(got.begin(), got.end(), want.begin());
    if (at.first == got.end())
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "byte %zu is 0x%02X instead of 0x%02X",
                  static_cast<std::size_t>(at.first - got.begin()), static_cast<unsigned char>(*at.first),
                  static_cast<unsigned char>(*at.second));
    return text;
}

} // namespace kivtest
