#pragma once

namespace GameNet
{
// Lists the managed classes of the game's network code so that the runtime finds them by name; the
// host calls it before starting the runtime, with the other assemblies' registrations.
void RegisterNetworkClasses();
}  // namespace GameNet
