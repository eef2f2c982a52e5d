#pragma once

// The seed panel (one seed button and price label per kind) and the unlocked kinds: the server reports
// how many kinds the player has unlocked and the panel shows that many kind objects and hides the lock
// labels before them. SeedButton is the component on each seed button.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class ModePanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ModePanel)
public:
    static ModePanel* Instance;

    VornaEngine::GameObject* seedPanel;
    VornaEngine::GameObject* seedPanelTween;
    dorvan::List<int32_t>* prices;
    dorvan::Array<VornaEngine::GameObject*>* priceLabels;
    dorvan::Array<Kiru::UILabel*>* lockLabels;
    dorvan::Array<VornaEngine::GameObject*>* kindObjects;

    void Ctor();
    void Awake() { Instance = this; }
    void Start();
    // Shows the panel, replays its opening tween and writes the seven prices (an index failure at the
    // first missing price).
    void ShowSeedPanel();
    // Nothing in the game calls it: the scene wires the panel's close to it.
    void HideSeedPanel();
    void ShowMode(int32_t unlocked);
};

class SeedButton : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SeedButton)
public:
    dorvan::String* seedText;

    void Start();
    void OnClicked();
};
}  // namespace FarmGame
