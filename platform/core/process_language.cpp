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

} // namespace kiv
