#pragma once

// A sample script showing a kit tooltip: when the kit's event camera tells its object that a finger or
// button went down on it, the tooltip box shows `text` at the pointer.

#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaSample
{
class TooltipTrigger : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(TooltipTrigger)
public:
    dorvan::String* text;

    void OnPressChange(bool pressed);
};
}  // namespace VornaSample
