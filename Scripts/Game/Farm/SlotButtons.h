#pragma once

// The two mode buttons of the farm and the slot bindings they build: in mode A or B every planted slot
// turns yellow and sends that mode's slot action when clicked, the others turn red and do nothing.
// Init returns all twenty slot buttons to white and the slot field's click handling.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class SlotField;
class SlotItem;

class SlotButtons : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SlotButtons)
public:
    static SlotButtons* Instance;

    VornaEngine::GameObject* modeButtonA;
    VornaEngine::GameObject* modeButtonB;

    void Awake() { Instance = this; }
    void Start();
    void OnModeAClick(VornaEngine::GameObject*) { EnterMode(1); }
    void OnModeBClick(VornaEngine::GameObject*) { EnterMode(2); }
    void CancelMode();
    void Init(SlotField* field);

private:
    void EnterMode(int32_t mode);
};

class ModeAAction : public dorvan::Object
{
    DORVAN_CLASS(ModeAAction)
public:
    SlotItem* item;
    void Ctor() {}
    void Run();
};

class ModeBAction : public dorvan::Object
{
    DORVAN_CLASS(ModeBAction)
public:
    SlotItem* item;
    Kiru::UIButton* button;
    void Ctor() {}
    void Run();
};

class NormalSlotAction : public dorvan::Object
{
    DORVAN_CLASS(NormalSlotAction)
public:
    Kiru::UIButton* button;
    SlotField* field;
    void Ctor() {}
    void Run();
};
}  // namespace FarmGame
