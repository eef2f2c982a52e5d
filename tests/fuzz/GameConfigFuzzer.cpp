// The game's configuration and remote-switch texts over any bytes: reading must end with values or an
// error, never a fault, and what it takes must be what the text holds (five values at most, a complete
// configuration with all five, no value or line holding a line break, no more bytes than the text).

#include "Scripts/Game/Config/ConfigText.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
bool HasLineBreak(const std::string& text)
{
    return text.find('\n') != std::string::npos || text.find('\r') != std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const FarmGame::ConfigTextValues config = FarmGame::ReadConfigText(text);
    if (config.values.size() > 5 || (config.error.empty() && config.values.size() != 5))
        std::abort();
    for (const std::string& value : config.values)
        if (value.size() > size || HasLineBreak(value))
            std::abort();

    size_t taken = 0;
    for (const std::string& line : FarmGame::ReadRemoteText(text))
    {
        if (HasLineBreak(line))
            std::abort();
        taken += line.size();
    }
    if (taken > size)
        std::abort();
    return 0;
}
