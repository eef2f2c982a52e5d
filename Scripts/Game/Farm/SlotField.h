#pragma once

// The farm field: SlotRefresher holds the twenty slot objects of the home field (and of the second
// view) with one ItemData per slot; SlotField places the growing items with their growth-stage sprites,
// refreshes the slots when their data changes, routes slot clicks to the level information panel or
// the seed panel and sends the plant and slot-action requests.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class SlotItem;

class ItemData : public dorvan::Object
{
    DORVAN_CLASS(ItemData)
public:
    int32_t kind;
    dorvan::String* spriteName;
    int32_t kindCopy;
    int32_t activeFlag;

    // Kind 0, an empty sprite name, active.
    static ItemData* New();
    static ItemData* New(int32_t kind);
    void Ctor();
    void CtorKind(int32_t kind);
    // Stage 0 of the kind (kind 1's for a kind outside 1-7).
    static dorvan::String* SpriteForKind(int32_t kind);
};

// The growth-stage sprite of the kind (1-7) at the integer amount, or null when the amount is negative
// or the kind is outside 1-7 (no change); a ripe state (2) gives stage 5.
const char* GrowthSpriteName(int32_t kind, int32_t amount, int32_t state);

class SlotRefresher : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SlotRefresher)
public:
    static SlotRefresher* Instance;

    dorvan::Array<ItemData*>* items;
    dorvan::Array<VornaEngine::GameObject*>* slots;
    int32_t dirty;
    dorvan::Array<ItemData*>* items2;
    dorvan::Array<VornaEngine::GameObject*>* slots2;

    void Ctor();
    void Awake();
    void ResetSlots();
    void ResetSlotsAlt();
};

class SlotField : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SlotField)
public:
    static SlotField* Instance;

    SlotRefresher* refresher;
    VornaEngine::GameObject* itemPrefab;
    VornaEngine::GameObject* spawnedItem;
    VornaEngine::GameObject* foundItem;
    int32_t selectedSlot;
    dorvan::String* pendingSeed;
    int32_t unlockedKinds;
    bool fieldActive;

    void Awake() { Instance = this; }
    void Start();
    void Update();
    void PlaceItemsFromTable(dorvan::Dictionary<int32_t, dorvan::String*>* table);
    void SpawnItem(int32_t slot, dorvan::String* amountText);
    void ResetSlot(int32_t slot);
    static void UpdateSlot(int32_t kind, dorvan::String* amountText, int32_t slotNumber, int32_t state);
    static void UpdateAll(float value);
    void OnSlotClicked(VornaEngine::GameObject* slot);
    void PlantSelectedSlot();
    void RequestSlotAction();
    void RefreshSlot(int32_t slot);
    void RefreshAllSlots();
    void ClearEmptySlots();

    // The slot object's SlotItem at the index of the home field.
    SlotItem* ItemAt(int32_t slot);
};

// The slot's click closure: calls OnSlotClicked with the slot object of the item's slot number.
class SlotClickClosure : public dorvan::Object
{
    DORVAN_CLASS(SlotClickClosure)
public:
    SlotField* field;
    SlotItem* item;
    void Ctor() {}
    void Run();
};

// The parsed whole part of an amount text ("650.75" → 650); FormatException when it is no number.
int32_t WholeAmount(dorvan::String* amountText);
// An amount text with a point cut to one decimal ("12.345" → "12.3"); a text without one as it is. A
// point as the last character raises IndexOutOfRangeException.
dorvan::String* CutAmountText(dorvan::String* amountText);
// Sets the growth sprite for kind/amount/state on the widget (no change for a null name).
void ApplyGrowthSprite(Kiru::UISpriteWidget* widget, int32_t kind, int32_t amount, int32_t state);
// Shows the occupied-slot sprite on the slot's button and its own sprite widget.
void ShowOccupiedSlot(VornaEngine::GameObject* slot);
}  // namespace FarmGame
