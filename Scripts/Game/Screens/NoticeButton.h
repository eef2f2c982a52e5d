#pragma once

// A button that shows the game's notice in the message popup.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class NoticeButton : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(NoticeButton)
public:
    void ShowNotice();
};
}  // namespace FarmGame
