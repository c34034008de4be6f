#pragma once

// The pieces of the fatal-error path (kiv::gui::fatalError in gui_kit.h):
// the chain of callers and the entry appended to the error log.

#include <string>
#include <string_view>

namespace kiv::gui {

// The log that fatalError() appends to, in the current directory.
inline constexpr const char* kErrorLogName = "ErrorLog.Htm";

// The calling functions, innermost first, one per line, without the
// innermost `skip` frames; C++ names demangled where the symbol is known.
std::string callerChain(int skip = 0);

// `text` with &, <, >, " and ' written as HTML entities.
std::string htmlEscaped(std::string_view text);

// Appends one entry (date and time now, the error text, the chain of
// callers) as a small HTML fragment to the file, creating it when missing and
// never truncating it. Returns false when the file cannot be written.
bool appendErrorLogEntry(const std::string& path, std::string_view text, std::string_view callers);

} // namespace kiv::gui
