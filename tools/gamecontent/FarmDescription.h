#pragma once

// The farm bundle's description for the bundle builder, from the game's table of literals and the
// content written beside it: the start-up scene (loader, configuration loader, persistent network
// manager) and the game scene's frame (interface root, kit camera with screen fit, scroller, popup,
// sound manager, root references, connection-lost panel, entry screen), the configuration text as a
// resource, and the tags the game uses.

#include <nlohmann/json.hpp>

#include <string>

namespace gamecontent
{
// contentFolder holds the files MakeContent wrote; the description names them by absolute path.
nlohmann::json MakeFarmDescription(const std::string& contentFolder);
}  // namespace gamecontent
