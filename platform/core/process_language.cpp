/*
 * Keeps one language id for the whole process, "EN" until it is set, and matches ids by their
 * beginning.
 */
#include "kivsql/process_language.h"

namespace kiv {

namespace {

std::string& language()
{
    static std::string id = "EN";
    return id;
}

} // namespace

const std::string& processLanguage() { return language(); }

void setProcessLanguage(std::string id) { language() = std::move(id); }

bool isLanguage(std::string_view id, std::string_view code) { return id.starts_with(code); }

} // namespace kiv
