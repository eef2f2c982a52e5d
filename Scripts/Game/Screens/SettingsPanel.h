/*
 * Keeps no volume of its own: the static functions read and write the saved preferences, while the
 * object fields stay unusable until Start has found them.
 */
#pragma once

// The settings the hub opens: the music and effect volumes, and leaving the game.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
using VornaEngine::GameObject;

class SettingsPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SettingsPanel)
public:
    static SettingsPanel* Instance;

    GameObject* root;
    GameObject* window;
    GameObject* leaveButton;
    // Start binds both slider fields by their names as text, so a rename must also change the
    // strings there and in the class registration.
    Kiru::UIProgress* effectSlider;
    Kiru::UIProgress* musicSlider;

    void Awake() { Instance = this; }
    void Start();
    void Show();
    void Hide();
    static float GetMusicVolume();
    static float GetEffectVolume();
    static void SetMusicVolume(float volume);
    static void SetEffectVolume(float volume);
    void OnMusicSliderChanged(Kiru::UIProgress* slider);
    void OnEffectSliderChanged(Kiru::UIProgress* slider);
    void Leave(GameObject* clicked);
};
}  // namespace FarmGame
