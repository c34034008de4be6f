#pragma once

#include "kivsql/export.h"

#include <string>
#include <string_view>

namespace kiv {

// The language id of the process: "EN" until start-up selects another.
// It decides the SQL class's message catalogue, the input dialog's button
// captions and the driver's standard error descriptions.
KIVSQL_EXPORT const std::string& processLanguage();
KIVSQL_EXPORT void setProcessLanguage(std::string id);

// True when the language id `id` is in the language of the two-letter code
// `code` ("ES"): the id begins with the code, case counting, so "ES" and
// "ES_MX" are Spanish and "es" or "E" are not. The SQL class's catalogue
// picks its texts by this rule, and every other part that follows the
// process language asks this, so that they never disagree.
KIVSQL_EXPORT bool isLanguage(std::string_view id, std::string_view code);

} // namespace kiv
