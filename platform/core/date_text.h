#pragma once

// The one text form of a date in the program: YYYY-MM-DD, each part
// zero-filled; the empty date gives 0000-00-00. The server reads it back as
// the same date, and the list shows it so.

#include "kivsql/value.h"

#include <cstdio>
#include <string>

namespace kiv {

inline std::string isoDate(const Date& date)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

} // namespace kiv
