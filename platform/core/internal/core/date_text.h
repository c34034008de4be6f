#pragma once

// The one text form of a date in the program: YYYY-MM-DD, each part
// zero-filled; the empty date gives 0000-00-00. The server reads it back as
// the same date, and the list shows it so. A DATE the server sends is read
// back into a date here too, by the driver and by the list alike.

#include "kivsql/value.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace kiv {

inline std::string isoDate(const Date& date)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// The date of a text as the server sends a DATE (YYYY-MM-DD): the digits of
// each part up to the first character that is neither a digit nor '-'; parts
// that are missing stay 0, so "0000-00-00" gives the empty date.
inline Date dateOfText(std::string_view text)
{
    Date date;
    int* parts[] = {&date.year, &date.month, &date.day};
    std::size_t part = 0;
    for (char c : text) {
        if (c == '-') {
            if (++part == 3)
                break;
        } else if (c >= '0' && c <= '9') {
            *parts[part] = *parts[part] * 10 + (c - '0');
        } else {
            break;
        }
    }
    return date;
}

} // namespace kiv
