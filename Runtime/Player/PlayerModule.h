#pragma once

// The player library's record in the module table: the classes of game objects and components
// (RegisterGameObjectClasses), of the player's managers (RegisterPlayerManagerClasses) and of asset
// bundles, in this order.
void InstallPlayerModule();
