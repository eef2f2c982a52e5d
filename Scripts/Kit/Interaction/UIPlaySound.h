#pragma once

// Plays an interface sound through the kit's sound player when its object is clicked, hovered, pressed,
// released, enabled or disabled.

#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace Kiru
{
class UIPlaySound : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIPlaySound)
public:
    enum SoundTrigger : int32_t
    {
        Click = 0,
        HoverOver = 1,
        HoverOut = 2,
        Press = 3,
        Release = 4,
        Custom = 5,
        Enable = 6,
        Disable = 7,
    };

    VornaEngine::AudioClip* audioClip;
    SoundTrigger trigger;
    float volume;
    float pitch;
    bool m_IsOver;

    void Ctor();
    // Enabled, and its object's button (when there is one) takes input.
    bool GetCanPlay();
    void Play();

    void OnEnable();
    void OnDisable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnClick();
    void OnSelect(bool isSelected);
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UIPlaySound::SoundTrigger)
