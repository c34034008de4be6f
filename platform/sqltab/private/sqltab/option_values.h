#pragma once

// How the client takes one option line of a group it reads: the line's text
// (its blanks, a comment after it, quotes and escapes in the value), the
// option's name resolved against the client's own options as the client
// resolves it (unique prefixes, loose-/skip-/disable-/enable-/maximum-, "_"
// for "-"), the value checked as that option requires, and what it sets in
// the options; and what TLS comes to once every line is read. Which files
// are read is option_file_names.h; the reader itself is option_files.cpp.

#include "sqltab/option_files.h"

#include <string>
#include <string_view>

namespace kiv::sqltab {

// The blanks of the client's Latin-1 character table: 0xA0 is one of them.
bool isSpace(char c);
std::string_view withoutLeadingSpace(std::string_view text);
std::string_view withoutTrailingSpace(std::string_view text);

// The line without its comment: the client cuts a line at the first '#'
// outside quotes; inside quotes a backslash keeps a quote from closing them.
std::string_view withoutComment(std::string_view line);

// The value as the option is handed it: quotes around the whole value are
// dropped, then the backslash escapes resolved, quoted or not; an escape
// the client does not know stays as written.
std::string valueOf(std::string_view raw);

// The name resolved and the value checked as the client checks them, and
// taken into `options`; `at` names the line. Returns why the line is
// refused, or "".
std::string applyOption(const OptionLine& line, ClientOptions& options, const std::string& at);

// Once every line is read: with TLS switched off the client passes none of
// its options on (verification still makes it use TLS, with the system's
// CAs); with TLS on, an empty TLS file name is refused.
void settleTls(ClientOptions& options);

// Sets the options' error unless one is set already: reading stops at the
// first.
void keepFirstError(ClientOptions& options, std::string text);

} // namespace kiv::sqltab
