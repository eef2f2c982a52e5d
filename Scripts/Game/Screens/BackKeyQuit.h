#pragma once

// The back key (escape on the desktop player, home on the device) quits the game, closing the network
// client's connection first.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class BackKeyQuit : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(BackKeyQuit)
public:
    static constexpr int32_t kEscapeKey = 27;
    static constexpr int32_t kHomeKey = 278;

    void Update();
    // Disconnects the network client when there is one, then quits.
    static void DisconnectAndQuit();
};
}  // namespace FarmGame
