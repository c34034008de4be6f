#pragma once

#include <string>
#include <string_view>

namespace kiv {

// Leading blanks, tabs, line feeds and carriage returns and trailing blanks
// removed; trailing tabs, line feeds and carriage returns stay.
std::string trimmed(std::string_view text);
// The same, as a view into `text`.
std::string_view trimmedView(std::string_view text);

// Blanks, tabs, line feeds and carriage returns removed at both ends, as a
// view into `text`.
std::string_view strippedView(std::string_view text);

// True for "" and for texts of blanks, tabs, carriage returns and line feeds only.
bool isBlank(std::string_view text);

// Every byte b becomes (256 - b) mod 256; applying it twice gives the text back.
std::string descend(std::string_view text);

// Case-insensitive comparison of ASCII names (window, control and column names).
bool sameName(std::string_view a, std::string_view b);

} // namespace kiv
