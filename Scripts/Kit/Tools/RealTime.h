#pragma once

// The kit's clock: the engine's unscaled time, so springs, scrolling and dragging keep moving while the game
// is paused through the time scale.

#include "Scripts/Engine/Objects/GameObject.h"

namespace Kiru
{
class RealTime : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(RealTime)
public:
    static float GetTime();
    static float GetDeltaTime();
};
}  // namespace Kiru
