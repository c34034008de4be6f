#include "sqltab/driver_texts.h"

#include "core/text_table.h"

#include <string>

namespace kiv::sqltab {

std::string secondsText(std::chrono::milliseconds duration)
{
    const long long tenths = (duration.count() + 99) / 100;
    std::string seconds = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        seconds += text(TextId::DecimalSign) + std::to_string(tenths % 10);
    return seconds;
}

} // namespace kiv::sqltab
