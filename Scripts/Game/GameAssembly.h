#pragma once

// The farm game's script assembly: its name, the registration of its managed classes (with the network
// client's, which live in the same assembly) and the game's screens as the network client drives them.

namespace FarmGame
{
inline constexpr const char* kGameAssemblyName = "Assembly-CSharp";

// Lists the game's and the network client's managed classes; called before the runtime starts.
void RegisterGameClasses();

// Puts the game's screens in place of the network client's neutral ones (once; later calls do nothing).
void InstallFarmScreens();
}  // namespace FarmGame
