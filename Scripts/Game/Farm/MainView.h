#pragma once

// The farm scene's two views under one holder: the home view (the player's own field) and the second
// slot view, which the server opens to show another farm with an information panel on top. MainView
// switches between them, keeps the panel's texts and entry list, turns the home field's slot buttons
// off while the second view is open, places the second view's items and offers the panel's request.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace VornaEngine
{
class Transform;
}

namespace FarmGame
{
class SlotRefresher;

class MainView : public dorvan::Object
{
    DORVAN_CLASS(MainView)
public:
    VornaEngine::Transform* panel;
    VornaEngine::GameObject* firstButton;
    VornaEngine::GameObject* secondButton;
    Kiru::UITextLog* entryList;
    Kiru::UILabel* infoLabel;
    VornaEngine::Transform* spawnedScratch;
    VornaEngine::GameObject* homeView;
    VornaEngine::GameObject* slotView;
    VornaEngine::GameObject* lastSpawned;
    VornaEngine::GameObject* itemPrefab;
    SlotRefresher* board;

    static Kiru::UILabel* statusLabel;
    // Opens the paged list panel (set up by the paged list when it exists; null: a null reference).
    static void (*s_OpenPagedList)();

    void Ctor() {}
    // Set as the root references' start hook.
    static void InitShared();
    void Init();
    void ShowSlotField(VornaEngine::GameObject* clicked);
    void OnHomeClick(VornaEngine::GameObject* clicked);
    void OnRequestClick(VornaEngine::GameObject* clicked);
    void SetInfoText(dorvan::String* text);
    static void SetStatusText(dorvan::String* text);
    void AddEntry(dorvan::String* text);
    void DisableSlotButtons() { SwitchSlotButtons(false); }
    void EnableSlotButtons() { SwitchSlotButtons(true); }

    static void SetSlotState(int32_t kind, dorvan::String* amountText, int32_t slotNumber, int32_t state);
    void PlaceItems(dorvan::Dictionary<int32_t, dorvan::String*>* table);
    void SpawnItem(int32_t slot, dorvan::String* amountText);
    void ClearSpawnedItems();

private:
    void SwitchSlotButtons(bool enabled);
};
}  // namespace FarmGame
