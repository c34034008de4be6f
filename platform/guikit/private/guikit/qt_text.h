#pragma once

// The kit's callers hold texts as UTF-8 bytes, Qt as QString; every text of
// the kit crosses between the two here.

#include <QString>

#include <string>
#include <string_view>

namespace kiv::gui {

// The UTF-8 text as QString::fromUtf8 reads it (bytes that are no UTF-8 each
// become a replacement character, an incomplete character at the end too),
// except that a byte order mark at the start stays: fromUtf8 drops it, and in
// a stored text it is data (a description shown in the input dialog goes
// back to the table with it, a grid cell shows what the table holds).
QString qText(std::string_view utf8);

// The text as UTF-8.
std::string utf8Text(const QString& text);

} // namespace kiv::gui
