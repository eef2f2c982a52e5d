#pragma once

// A probe that reads the text of a label beside it when it starts and logs it.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class LabelProbe : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(LabelProbe)
public:
    dorvan::String* probedText;

    void Start();
};
}  // namespace FarmGame
