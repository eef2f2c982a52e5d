// The game's configuration and remote-switch texts over any bytes: reading must end with values or an
// error, never a fault, and what it takes must keep its limits (five values at most, every value and
// line within the line limit, a complete configuration with a TCP port).

#include "Scripts/Game/Config/ConfigText.h"
#include "Scripts/Game/GameLiterals.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t limit = size_t(FarmGame::Literals::kMaxConfigLineLength);

    const FarmGame::ConfigTextValues config = FarmGame::ReadConfigText(text);
    if (config.values.size() > 5 || (config.error.empty() && config.values.size() != 5))
        std::abort();
    for (const std::string& value : config.values)
        if (value.size() > limit)
            std::abort();
    if (config.error.empty())
    {
        const int port = std::atoi(config.values[1].c_str());
        if (port < 1 || port > 65535)
            std::abort();
    }

    const FarmGame::RemoteTextLines remote = FarmGame::ReadRemoteText(text);
    size_t taken = 0;
    for (const std::string& line : remote.lines)
    {
        if (line.size() > limit || line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
            std::abort();
        taken += line.size();
    }
    if (taken > size)
        std::abort();
    return 0;
}
