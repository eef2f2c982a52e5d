#pragma once

// The details of a clicked farm slot: the kind and the following kind, the amount the next level
// needs, a money total of three values and the slot's amount; its action button opens a confirmation
// whose confirm asks the slot field for the slot action.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class LevelInfoPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(LevelInfoPanel)
public:
    static LevelInfoPanel* Instance;

    VornaEngine::GameObject* infoWindow;
    VornaEngine::GameObject* caption1;
    VornaEngine::GameObject* totalLabel;
    VornaEngine::GameObject* caption2;
    VornaEngine::GameObject* amountLabel;
    VornaEngine::GameObject* kindLabel;
    VornaEngine::GameObject* nextKindLabel;
    VornaEngine::GameObject* actionButton;
    VornaEngine::GameObject* confirmDialog;
    VornaEngine::GameObject* confirmButton;
    VornaEngine::GameObject* cancelButton;
    Kiru::UILabel* needLabel;

    void Awake() { Instance = this; }
    void Start();
    void ShowInfo(int32_t kind, dorvan::String* value1, dorvan::String* value2, dorvan::String* value3, float amount);
    void SetNeed(int32_t need);
    void ShowDialog();
    void CloseDialog();
    void HideInfo();
    void Confirm();
    // The relay handlers of the three buttons.
    void OnActionClick(VornaEngine::GameObject*) { ShowDialog(); }
    void OnConfirmClick(VornaEngine::GameObject*) { Confirm(); }
    void OnCancelClick(VornaEngine::GameObject*) { CloseDialog(); }
    void OnCloseClick(VornaEngine::GameObject*) { HideInfo(); }
};

// The label on the object (NullReferenceException when either is missing).
Kiru::UILabel* LabelOf(VornaEngine::GameObject* holder);
}  // namespace FarmGame
