/*
 * Keeps the home field's slots: their records, the spawned item objects and the player's clicks on
 * them. UpdateSlot writes amount, kind and state into a slot's SlotItem, and PlaceItemsFromTable
 * then marks the slot planted, binds its click and lets SpawnItem draw it from those values, so
 * UpdateSlot has to come first. Clicks end in OnSlotClicked, which remembers the slot for
 * PlantSelectedSlot and RequestSlotAction. SlotRefresher holds the arrays of both views and a
 * dirty flag that Update consumes. The sprite and amount helpers are shared with MainView.
 */
#include "Scripts/Game/Farm/SlotField.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Farm/LevelInfoPanel.h"
#include "Scripts/Game/Farm/ModePanel.h"
#include "Scripts/Game/Farm/SlotItem.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Sound/SoundManager.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Network/Client/ServerApi.h"

#include <string>

namespace FarmGame
{
using VornaEngine::GameObject;
using VornaEngine::Transform;
using VornaEngine::Vector3;

SlotRefresher* SlotRefresher::Instance = nullptr;
SlotField* SlotField::Instance = nullptr;

// Makes an empty record: kind 0 is what RefreshSlot and MainView::ClearSpawnedItems take as an
// unoccupied slot.
ItemData* ItemData::New()
{
    ItemData* data = dorvan::New<ItemData>();
    data->Ctor();
    return data;
}

ItemData* ItemData::New(int32_t kind)
{
    ItemData* data = dorvan::New<ItemData>();
    data->CtorKind(kind);
    return data;
}

void ItemData::Ctor()
{
    kind = 0;
    spriteName = dorvan::NewStringUtf8("");
    activeFlag = 1;
}

// The kind is stored as given, even 0 or one out of range; only the sprite lookup corrects it. A
// record made with kind 0 thus still counts as empty while carrying the first kind's sprite name.
void ItemData::CtorKind(int32_t value)
{
    kind = value;
    spriteName = SpriteForKind(value);
    kindCopy = value;
    activeFlag = 1;
}

// Returns the first stage's sprite. The table is flat with kStageCount names per kind, so kind 3
// starts at 2 * kStageCount. A kind out of range falls back to kind 1, unlike GrowthSpriteName,
// which returns null.
dorvan::String* ItemData::SpriteForKind(int32_t kind)
{
    if (kind < 1 || kind > Literals::kKindCount)
        kind = 1;
    return dorvan::NewStringUtf8(Literals::kGrowthSprites[(kind - 1) * Literals::kStageCount]);
}

// Returns null when no sprite fits, which callers take as leaving the picture alone.
const char* GrowthSpriteName(int32_t kind, int32_t amount, int32_t state)
{
    if (kind < 1 || kind > Literals::kKindCount)
        return nullptr;
    const char* const* stages = &Literals::kGrowthSprites[(kind - 1) * Literals::kStageCount];
    // Tested before the amount, so state 2 gets its sprite even when the amount is negative.
    if (state == 2)
        return stages[5];
    if (amount < 0)
        return nullptr;
    // The last threshold reached wins, so each row has to ascend. An amount that meets the first
    // two but not the third gives stage 2, one below the first gives stage 0, and one that meets
    // all four gives stage 4; entry 5 is left to state 2.
    int32_t stage = 0;
    for (int32_t s = 0; s < 4; ++s)
        if (amount >= Literals::kStageThresholds[kind - 1][s])
            stage = s + 1;
    return stages[stage];
}

// Drops the fraction without rounding: 12.75 gives 12. Text without a dot is parsed whole.
int32_t WholeAmount(dorvan::String* amountText)
{
    dorvan::Array<dorvan::String*>* parts = dorvan::Split(dorvan::NullCheck(amountText), u".");
    return dorvan::ParseInt32(parts->Data()[0]);
}

// Cuts to one decimal without rounding, so with a dot as separator 12.79 becomes 12.7. Text
// without a separator comes back as the same object, and a separator with nothing after it raises
// an index failure.
dorvan::String* CutAmountText(dorvan::String* amountText)
{
    dorvan::String* text = dorvan::NullCheck(amountText);
    const std::string utf8 = dorvan::ToUtf8(text);
    if (utf8.find(Literals::kDecimalSeparator) == std::string::npos)
        return text;
    dorvan::Array<dorvan::String*>* parts = dorvan::Split(text, u".");
    if (parts->Length() < 2 || dorvan::ToUtf8(parts->Data()[1]).empty())
        dorvan::RaiseIndexOutOfRange();
    // The first character of the fraction: a whole character, however many bytes it takes.
    dorvan::String* fraction = parts->Data()[1];
    return dorvan::NewStringUtf8(dorvan::ToUtf8(parts->Data()[0]) + Literals::kDecimalSeparator +
                                 dorvan::ToUtf8(dorvan::Substring(fraction, 0, 1)));
}

// The widget is checked only when there is a name to set, so a missing widget goes unnoticed for a
// kind out of range or a negative amount.
void ApplyGrowthSprite(Kiru::UISpriteWidget* widget, int32_t kind, int32_t amount, int32_t state)
{
    const char* name = GrowthSpriteName(kind, amount, state);
    if (name != nullptr)
        dorvan::NullCheck(widget)->SetSpriteName(dorvan::NewStringUtf8(name));
}

// Sets the button's normal sprite as well as the widget's current one, so that the two agree.
void ShowOccupiedSlot(GameObject* slot)
{
    dorvan::String* occupied = dorvan::NewStringUtf8(Literals::kOccupiedSlotSprite);
    dorvan::NullCheck(slot->GetComponent<Kiru::UIButton>())->SetNormalSprite(occupied);
    dorvan::NullCheck(slot->GetComponent<Kiru::UISpriteWidget>())->SetSpriteName(occupied);
}

namespace
{
dorvan::String* ItemName()
{
    return dorvan::NewStringUtf8(Literals::kItemObjectName);
}

// Checks the bounds itself because Data() is a plain pointer. An index outside the array and an
// empty entry fail in different ways: an index failure for the first, a null reference for the
// second.
GameObject* SlotObject(dorvan::Array<GameObject*>* slots, int32_t index)
{
    dorvan::NullCheck(slots);
    if (index < 0 || static_cast<size_t>(index) >= slots->Length())
        dorvan::RaiseIndexOutOfRange();
    return dorvan::NullCheck(slots->Data()[index]);
}

void StoreItem(dorvan::Array<ItemData*>* items, int32_t index, ItemData* data)
{
    dorvan::NullCheck(items);
    if (index < 0 || static_cast<size_t>(index) >= items->Length())
        dorvan::RaiseIndexOutOfRange();
    items->Data()[index] = data;
}
}  // namespace

// Both record arrays start with empty entries, one per slot; ResetSlots or a placement fills them.
// The value -1 in dirty means there is nothing to refresh.
void SlotRefresher::Ctor()
{
    ScriptBehaviour::Ctor();
    items = dorvan::NewArrayOf<ItemData*>(Literals::kSlotCount);
    items2 = dorvan::NewArrayOf<ItemData*>(Literals::kSlotCount);
    dirty = -1;
}

void SlotRefresher::Awake()
{
    Instance = this;
    dirty = -1;
}

// Gives each home slot an empty record and resets its item. The spawned objects are not removed
// here: dirty makes the next SlotField::Update do that through RefreshSlot.
void SlotRefresher::ResetSlots()
{
    for (int32_t i = 0; i < Literals::kSlotCount; ++i)
    {
        StoreItem(items, i, ItemData::New());
        dorvan::NullCheck(SlotObject(slots, i)->GetComponent<SlotItem>())->Reset();
    }
    dirty = 1;
}

// The same for the second view's arrays. RefreshSlot reads only slots and items, so the objects in
// this view are removed by MainView::ClearSpawnedItems.
void SlotRefresher::ResetSlotsAlt()
{
    for (int32_t i = 0; i < Literals::kSlotCount; ++i)
    {
        StoreItem(items2, i, ItemData::New());
        dorvan::NullCheck(SlotObject(slots2, i)->GetComponent<SlotItemB>())->Reset();
    }
    dirty = 1;
}

// Finds the refresher that nearly all later work goes through; until then Update and ItemAt fail
// at their null checks.
void SlotField::Start()
{
    SoundManager* sound = dorvan::NullCheck(SoundManager::Instance);
    // The clips are loaded before the first one is asked for.
    sound->LoadClips();
    sound->PlayMusic(dorvan::NewStringUtf8(Literals::kMainMusicClip), true, Literals::kFieldMusicVolume);
    GameObject* holder = dorvan::NullCheck(GameObject::FindGameObjectWithTag(dorvan::NewStringUtf8(Literals::kSlotHolderTag)));
    refresher = holder->GetComponent<SlotRefresher>();
    VornaEngine::Object* prefab = VornaEngine::Resources::Load(dorvan::NewStringUtf8(Literals::kItemPrefabPath),
                                                               VornaEngine::TypeOf<GameObject>());
    itemPrefab = prefab != nullptr ? dorvan::Cast<GameObject>(prefab) : nullptr;
}

void SlotField::Update()
{
    if (dorvan::NullCheck(refresher)->dirty == -1)
        return;
    for (int32_t i = 0; i < Literals::kSlotCount; ++i)
        RefreshSlot(i);
    // Lowered only after the whole pass. If a slot fails, the flag stays up and the next Update
    // tries again.
    refresher->dirty = -1;
}

SlotItem* SlotField::ItemAt(int32_t slot)
{
    return dorvan::NullCheck(SlotObject(dorvan::NullCheck(refresher)->slots, slot)->GetComponent<SlotItem>());
}

// Keys are zero-based slot indexes. Entries are handled one by one, so those before a failing key
// stay placed.
void SlotField::PlaceItemsFromTable(dorvan::Dictionary<int32_t, dorvan::String*>* table)
{
    // Collected first: the enumeration ends before any entry's failure is passed on.
    std::vector<std::pair<int32_t, dorvan::String*>> entries;
    dorvan::NullCheck(table)->ForEach([&](int32_t key, dorvan::String* text) { entries.emplace_back(key, text); });
    for (const auto& [key, text] : entries)
    {
        // A new closure per entry, so that each button keeps its own item.
        auto* closure = dorvan::New<SlotClickClosure>();
        closure->field = this;
        // The upper bound is exclusive, so kinds run from 1 to kKindCount. What counts later is
        // that the record's kind is not 0, which stops RefreshSlot from destroying the item; the
        // picture uses the item's kind. A key past the last slot gets 0 and then fails in
        // StoreItem.
        const int32_t kind = key <= Literals::kSlotCount - 1 ? VornaEngine::Random::RandomRangeInt(1, Literals::kKindCount + 1) : 0;
        StoreItem(dorvan::NullCheck(refresher)->items, key, ItemData::New(kind));
        GameObject* slot = SlotObject(refresher->slots, key);
        closure->item = dorvan::NullCheck(slot->GetComponent<SlotItem>());
        closure->item->planted = true;
        Kiru::UIButton* button = dorvan::NullCheck(slot->GetComponent<Kiru::UIButton>());
        // Without this a repeated placement would stack callbacks and one click would be handled
        // several times. It also removes a mode action SlotButtons may have bound.
        dorvan::NullCheck(button->onClick)->Clear();
        Kiru::EventDelegate::Add(button->onClick,
                                 Kiru::EventDelegate::Callback::Bind<&SlotClickClosure::Run>(closure));
        SpawnItem(key, text);
    }
}

// Looks the slot object up again through the item's slot number, so that number has to match the
// slot's place in the array.
void SlotClickClosure::Run()
{
    SlotField* target = dorvan::NullCheck(field);
    target->OnSlotClicked(SlotObject(dorvan::NullCheck(target->refresher)->slots, dorvan::NullCheck(item)->slotNumber));
}

// Replaces the slot's picture. The old object goes first, even for state 0, so an item whose state
// has dropped to 0 disappears and nothing takes its place.
void SlotField::SpawnItem(int32_t slotIndex, dorvan::String* amountText)
{
    GameObject* slot = SlotObject(dorvan::NullCheck(refresher)->slots, slotIndex);
    Transform* found = slot->GetTransform()->Find(ItemName());
    foundItem = found != nullptr ? found->GetGameObject() : nullptr;
    if (foundItem != nullptr)
        VornaEngine::Object::Destroy(foundItem);
    SlotItem* item = dorvan::NullCheck(slot->GetComponent<SlotItem>());
    if (item->state == 0)
        return;
    spawnedItem = dorvan::Cast<GameObject>(VornaEngine::Object::Clone(itemPrefab));
    // Find locates the object by this name, here at the next spawn and in RefreshSlot.
    dorvan::NullCheck(spawnedItem)->SetName(ItemName());
    Transform* itemTransform = spawnedItem->GetTransform();
    itemTransform->SetParent(slot->GetTransform());
    itemTransform->SetLocalPosition(Vector3(0.0f, Literals::kItemOffsetY, 0.0f));
    itemTransform->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
    auto* widget = spawnedItem->GetComponentInChildren<Kiru::UISpriteWidget>();
    ShowOccupiedSlot(slot);
    // Kind and state come from the item and the amount from the argument, so an item not yet
    // updated is drawn with its older values.
    ApplyGrowthSprite(widget, item->kind, WholeAmount(amountText), item->state);
}

// Stores a new record with a random nonzero kind and raises dirty. As that kind is not 0, the
// refresh that follows leaves a spawned item in this slot standing.
void SlotField::ResetSlot(int32_t slotIndex)
{
    dorvan::Array<ItemData*>* items = dorvan::NullCheck(refresher)->items;
    // Called for its checks alone: a bad index or an empty slot entry fails here, before any
    // record is replaced.
    SlotObject(refresher->slots, slotIndex);
    if (slotIndex <= Literals::kSlotCount - 1)
    {
        StoreItem(items, slotIndex, ItemData::New(VornaEngine::Random::RandomRangeInt(1, Literals::kKindCount + 1)));
        refresher->dirty = 1;
    }
}

// Slot numbers count from one here: number 1 reaches index 0. Only the item's values change;
// SpawnItem draws them later.
void SlotField::UpdateSlot(int32_t kind, dorvan::String* amountText, int32_t slotNumber, int32_t state)
{
    SlotItem* item = dorvan::NullCheck(Instance)->ItemAt(slotNumber - 1);
    item->SetAmount(CutAmountText(amountText));
    item->kind = kind;
    item->state = state;
}

void SlotField::UpdateAll(float value)
{
    SlotField* field = dorvan::NullCheck(Instance);
    for (int32_t i = 0; i < Literals::kSlotCount; ++i)
        field->ItemAt(i)->SetUnitValue(value);
}

// Opens the seed panel for an empty slot and the info window for a planted one. The object's name
// must be four characters followed by the zero-based slot number, so a name ending in 7 after
// those four selects slot 7.
void SlotField::OnSlotClicked(GameObject* slot)
{
    // Runs before the mode test, so leftover objects are cleared on a click in any mode. It fails
    // if a slot has no record yet.
    ClearEmptySlots();
    if (GameData::mode != GameData::kModeIdle && GameData::mode != GameData::kModeSecondView)
        return;
    SlotItem* item = dorvan::NullCheck(dorvan::NullCheck(slot)->GetComponent<SlotItem>());
    const int32_t number = dorvan::ParseInt32(dorvan::Substring(slot->GetName(), 4));
    // Keeps the number within the 16-bit range before it is stored in selectedSlot; a larger one
    // raises an overflow and the earlier selection stays.
    if (number < -32768 || number > 32767)
        dorvan::Raise<dorvan::OverflowException>("Value was either too large or too small for an Int16.");
    selectedSlot = number;
    if (selectedSlot > Literals::kSlotCount - 1)
        return;
    LevelInfoPanel* info = dorvan::NullCheck(LevelInfoPanel::Instance);
    // A planted slot with state 0 is treated like an empty one and may be seeded again.
    if (!item->planted || item->state == 0)
    {
        dorvan::NullCheck(info->infoWindow)->SetActive(false);
        dorvan::NullCheck(ModePanel::Instance)->ShowSeedPanel();
        return;
    }
    if (item->state >= 1)
    {
        dorvan::NullCheck(info->infoWindow)->SetActive(true);
        SlotItem* shared = dorvan::NullCheck(SlotItem::Instance);
        shared->ComputeProduct();
        shared->ComputeBonus();
        const Vector3 at = slot->GetTransform()->GetPosition();
        // Puts the window above the clicked slot, raised by kInfoWindowLift, with its depth fixed
        // at 0.
        info->infoWindow->GetTransform()->SetPosition(Vector3(at.x, at.y + Literals::kInfoWindowLift, 0.0f));
        info->ShowInfo(item->kind, dorvan::ToString(item->unitValue), dorvan::ToString(shared->product),
                       dorvan::ToString(shared->bonus), item->amount);
    }
    GameObject* action = dorvan::NullCheck(info->actionButton);
    // The button starts from the state and the tests below can only hide it: state 2, the last
    // kind and a kind not below unlockedKinds each do so.
    action->SetActive(item->state != 2);
    if (item->kind == Literals::kKindCount)
        action->SetActive(false);
    // With unlockedKinds at 3, kind 2 keeps the button and kind 3 loses it. The label is written
    // after ShowInfo, so this text is the one that remains.
    if (item->kind >= unlockedKinds)
    {
        action->SetActive(false);
        dorvan::NullCheck(dorvan::NullCheck(info->nextKindLabel)->GetComponent<Kiru::UILabel>())
            ->set_text(dorvan::NewStringUtf8(Literals::kFinalKindText));
    }
}

// Uses the slot remembered by the last OnSlotClicked and the seed a SeedButton left in
// pendingSeed. A null seed fails before the request is made, and the panel then stays open.
void SlotField::PlantSelectedSlot()
{
    SlotItem* item = ItemAt(selectedSlot);
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(std::string(Literals::kPlantLogPrefix) +
                                                  dorvan::ToUtf8(item->ToString())));
    if (item->slotNumber >= Literals::kSlotCount)
        return;
    GameNet::ServerApi::GetInstance()->Request01(std::to_string(item->slotNumber + 1), dorvan::ToUtf8(dorvan::NullCheck(pendingSeed)));
    dorvan::NullCheck(dorvan::NullCheck(ModePanel::Instance)->seedPanel)->SetActive(false);
}

// Acts on the remembered slot as well, sending its number counted from one, then closes the info
// window without waiting for a result to change the slot.
void SlotField::RequestSlotAction()
{
    SlotItem* item = ItemAt(selectedSlot);
    GameNet::ServerApi::GetInstance()->Request02(std::to_string(item->slotNumber + 1));
    dorvan::NullCheck(dorvan::NullCheck(LevelInfoPanel::Instance)->infoWindow)->SetActive(false);
}

// Destroys the spawned object only when the record says kind 0; it draws nothing. SlotObject has
// checked the index against slots, and the plain read from items relies on the two arrays running
// in parallel, one record per slot.
void SlotField::RefreshSlot(int32_t slotIndex)
{
    GameObject* slot = SlotObject(dorvan::NullCheck(refresher)->slots, slotIndex);
    Transform* found = slot->GetTransform()->Find(ItemName());
    foundItem = found != nullptr ? found->GetGameObject() : nullptr;
    // Before the first field package the slot has no record: the click or refresh ends here.
    ItemData* data = dorvan::NullCheck(refresher->items->Data()[slotIndex]);
    if (data->kind == 0 && foundItem != nullptr)
        VornaEngine::Object::Destroy(foundItem);
}

void SlotField::RefreshAllSlots()
{
    for (int32_t i = 0; i < Literals::kSlotCount; ++i)
        RefreshSlot(i);
}

void SlotField::ClearEmptySlots()
{
    RefreshAllSlots();
}

// The registered constructor is the one that makes an empty record; CtorKind is reached only
// through New(kind).
DORVAN_DEFINE_CLASS(ItemData, "", "ItemData", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&ItemData::Ctor>();
    c.Field("kind", &ItemData::kind);
    c.Field("spriteName", &ItemData::spriteName);
    c.Field("kindCopy", &ItemData::kindCopy);
    c.Field("activeFlag", &ItemData::activeFlag);
    c.Method<&ItemData::SpriteForKind>("SpriteForKind");
}

DORVAN_DEFINE_CLASS(SlotClickClosure, "", "SlotClickClosure", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&SlotClickClosure::Ctor>();
    c.Field("field", &SlotClickClosure::field);
    c.Field("item", &SlotClickClosure::item);
    c.Method<&SlotClickClosure::Run>("Run");
}

DORVAN_DEFINE_CLASS(SlotRefresher, "", "SlotRefresher", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SlotRefresher::Ctor>();
    c.StaticField("Instance", &SlotRefresher::Instance);
    c.Field("items", &SlotRefresher::items);
    c.Field("slots", &SlotRefresher::slots);
    c.Field("dirty", &SlotRefresher::dirty);
    c.Field("items2", &SlotRefresher::items2);
    c.Field("slots2", &SlotRefresher::slots2);
    c.Method<&SlotRefresher::Awake>("Awake");
    c.Method<&SlotRefresher::ResetSlots>("ResetSlots");
    c.Method<&SlotRefresher::ResetSlotsAlt>("ResetSlotsAlt");
}

// UpdateSlot and UpdateAll are static and work on Instance, so they need Awake to have run, while
// the other slot methods use the object they are called on.
DORVAN_DEFINE_CLASS(SlotField, "", "SlotField", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SlotField::Ctor>();
    c.StaticField("Instance", &SlotField::Instance);
    c.Field("refresher", &SlotField::refresher);
    c.Field("itemPrefab", &SlotField::itemPrefab);
    c.Field("spawnedItem", &SlotField::spawnedItem);
    c.Field("foundItem", &SlotField::foundItem);
    c.Field("selectedSlot", &SlotField::selectedSlot);
    c.Field("pendingSeed", &SlotField::pendingSeed);
    c.Field("unlockedKinds", &SlotField::unlockedKinds);
    c.Field("fieldActive", &SlotField::fieldActive);
    c.Method<&SlotField::Awake>("Awake");
    c.Method<&SlotField::Start>("Start");
    c.Method<&SlotField::Update>("Update");
    c.Method<&SlotField::PlaceItemsFromTable>("PlaceItemsFromTable");
    c.Method<&SlotField::SpawnItem>("SpawnItem");
    c.Method<&SlotField::ResetSlot>("ResetSlot");
    c.Method<&SlotField::UpdateSlot>("UpdateSlot");
    c.Method<&SlotField::UpdateAll>("UpdateAll");
    c.Method<&SlotField::OnSlotClicked>("OnSlotClicked");
    c.Method<&SlotField::PlantSelectedSlot>("PlantSelectedSlot");
    c.Method<&SlotField::RequestSlotAction>("RequestSlotAction");
    c.Method<&SlotField::RefreshSlot>("RefreshSlot");
    c.Method<&SlotField::RefreshAllSlots>("RefreshAllSlots");
    c.Method<&SlotField::ClearEmptySlots>("ClearEmptySlots");
}
}  // namespace FarmGame
