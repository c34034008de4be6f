#pragma once

#include <string>

namespace kiv {

// The language id of the process: "EN" until start-up selects another.
// It decides the SQL class's message catalogue, the input dialog's button
// captions and the driver's standard error descriptions.
const std::string& processLanguage();
void setProcessLanguage(std::string id);

} // namespace kiv
