#pragma once

// The farm game's script assembly: its name, the registration of its managed classes (with the network
// client's, which live in the same assembly) and the game's screens as the network client drives them.
// A player registers it through RegisterGameAssembly; the game's own tests take the pieces they need.

namespace FarmGame
{
inline constexpr const char* kGameAssemblyName = "Assembly-CSharp";

// The whole assembly, as the player runs it: its classes and its screens; called before the runtime starts.
void RegisterGameAssembly();

// Lists the game's and the network client's managed classes; called before the runtime starts.
void RegisterGameClasses();

// Puts the game's screens in place of the network client's neutral ones (once; later calls do nothing).
void InstallFarmScreens();

// Connects the screens that call each other through hooks (the hub, the main view and the item list to
// the accounts' screens); InstallFarmScreens does it too. Calling it again sets the same hooks.
void InstallScreenHooks();
}  // namespace FarmGame
