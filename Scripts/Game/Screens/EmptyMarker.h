#pragma once

// A behaviour the scenes carry that has no game behaviour of its own.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class EmptyMarker : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(EmptyMarker)
};
}  // namespace FarmGame
