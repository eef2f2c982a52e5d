/*
 * Runs the second slot view from one shared object, which Init wires to scene objects found by
 * name, path and tag. Slot data arrives in two steps: SetSlotState writes kind, amount text and
 * state into a slot's item, then PlaceItems stores a record per table key and SpawnItem clones a
 * picture from the item's values, so the states have to be written first. ShowSlotField and
 * OnHomeClick are counterparts that swap the views, the panel and the home field's buttons. The
 * second view works on slots2 and items2 of SlotRefresher, while the home field uses slots and
 * items.
 */
#include "Scripts/Game/Farm/MainView.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Game/Farm/LevelInfoPanel.h"
#include "Scripts/Game/Farm/SlotField.h"
#include "Scripts/Game/Farm/SlotItem.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/RootRefs.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Sound/SoundManager.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Game/State/SharedInstance.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextLog.h"
#include "Scripts/Network/Client/ServerApi.h"

#include <vector>

namespace FarmGame
{
using VornaEngine::GameObject;
using VornaEngine::Transform;
using VornaEngine::Vector3;
using Relay = Kiru::UIEventRelay;

// Static so that SetStatusText works without an instance. It is null until Init finds the label,
// and a call before that ends at the null check.
Kiru::UILabel* MainView::statusLabel = nullptr;
void (*MainView::s_OpenPagedList)() = nullptr;

namespace
{
// Takes a zero-based index. A negative one becomes SIZE_MAX, which lies outside every array, so it
// can't pick an element by accident; an empty array entry ends at the outer null check.
GameObject* ViewSlot(dorvan::Array<GameObject*>* slots, int32_t index)
{
    return dorvan::NullCheck((*dorvan::NullCheck(slots))[static_cast<size_t>(index < 0 ? SIZE_MAX : index)]);
}

// Second-view slots carry SlotItemB where the home slots carry SlotItem, so passing the home array
// here fails at the null check unless its objects have both components.
SlotItemB* ViewItem(dorvan::Array<GameObject*>* slots, int32_t index)
{
    return dorvan::NullCheck(ViewSlot(slots, index)->GetComponent<SlotItemB>());
}
}  // namespace

// Goes through the same shared instance that SetSlotState fetches later, so the board found by
// Init is the one those updates reach.
void MainView::InitShared()
{
    SharedInstance<MainView>::get_Instance()->Init();
}

// Has to run before the other instance methods, which null-check the references gathered here. The
// click handlers are bound to this object, and board comes from the object that carries the slot
// holder tag, the same lookup SlotField::Start uses.
void MainView::Init()
{
    RootRefs* refs = dorvan::NullCheck(RootRefs::Instance);
    homeView = FindChild(refs->ownObject, Literals::kHomeViewName);
    slotView = FindChild(refs->ownObject, Literals::kSlotViewName);
    GameObject* panelObject = FindChild(refs->uiRoot, Literals::kViewPanelPath);
    panel = panelObject->GetTransform();
    firstButton = FindChild(panelObject, Literals::kViewHomeButton);
    secondButton = FindChild(panelObject, Literals::kViewRequestButton);
    entryList = dorvan::NullCheck(FindChild(panelObject, Literals::kViewEntryList)->GetComponent<Kiru::UITextLog>());
    statusLabel = LabelOf(FindChild(panelObject, Literals::kViewStatusLabel));
    infoLabel = LabelOf(FindChild(panelObject, Literals::kViewInfoLabel));
    Relay::Get(firstButton)->onClick = Relay::GameObjectHandler::Bind<&MainView::OnHomeClick>(this);
    Relay::Get(secondButton)->onClick = Relay::GameObjectHandler::Bind<&MainView::OnRequestClick>(this);
    GameObject* tagged = dorvan::NullCheck(GameObject::FindGameObjectWithTag(dorvan::NewStringUtf8(Literals::kSlotHolderTag)));
    board = tagged->GetComponent<SlotRefresher>();
    VornaEngine::Object* prefab = VornaEngine::Resources::Load(dorvan::NewStringUtf8(Literals::kItemPrefabPath),
                                                               VornaEngine::TypeOf<GameObject>());
    // When the load returns null the prefab stays null and the cast is skipped; the problem then
    // shows up in SpawnItem and not here.
    itemPrefab = prefab != nullptr ? dorvan::Cast<GameObject>(prefab) : nullptr;
}

// Refreshes the home slots before the panel appears. RefreshSlot fails on a slot without a record,
// and in that case the panel stays hidden and the home buttons stay enabled, although the views
// have already been swapped.
void MainView::ShowSlotField(GameObject*)
{
    dorvan::NullCheck(homeView)->SetActive(false);
    dorvan::NullCheck(slotView)->SetActive(true);
    dorvan::NullCheck(dorvan::NullCheck(LevelInfoPanel::Instance)->infoWindow)->SetActive(false);
    SlotField* field = dorvan::NullCheck(SlotField::Instance);
    for (int32_t i = 0; i < Literals::kSlotCount; ++i)
        field->RefreshSlot(i);
    dorvan::NullCheck(panel)->GetGameObject()->SetActive(true);
    field->fieldActive = true;
    DisableSlotButtons();
}

// Undoes ShowSlotField: views, panel, buttons and fieldActive go back. The second view is cleared
// first, and the paged list opens near the end, once the home view and its counters are in place.
void MainView::OnHomeClick(GameObject*)
{
    ClearSpawnedItems();
    dorvan::NullCheck(homeView)->SetActive(true);
    dorvan::NullCheck(slotView)->SetActive(false);
    // With no saved volume the music plays at 1.0.
    const float volume = VornaEngine::PlayerPrefs::GetFloat(dorvan::NewStringUtf8(Literals::kMusicVolumeKey), 1.0f);
    dorvan::NullCheck(SoundManager::Instance)->PlayMusicSafe(dorvan::NewStringUtf8(Literals::kMainMusicClip), true, volume);
    // The further overridable step of the return home is left out.
    dorvan::NullCheck(dorvan::NullCheck(RootRefs::Instance)->rootChild)->SetActive(true);
    dorvan::NullCheck(panel)->GetGameObject()->SetActive(false);
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(Literals::kHomeLogLine));
    EnableSlotButtons();
    ToolPanel* tools = dorvan::NullCheck(ToolPanel::Instance);
    tools->ShowIcon1(GameData::statusCount1);
    tools->ShowIcon2(GameData::statusCount2);
    tools->ShowIcon3(GameData::statusCount3);
    tools->ShowIcon4(GameData::statusCount4);
    GameData::EnsureStatics();
    GameData::sharedTableA->Clear();
    // An unset hook is turned into the runtime's null reference failure before the call through
    // the pointer. The line after the call is then not reached, so fieldActive keeps the value
    // ShowSlotField gave it.
    if (s_OpenPagedList == nullptr)
        dorvan::NullCheck(static_cast<dorvan::Object*>(nullptr));
    s_OpenPagedList();
    dorvan::NullCheck(SlotField::Instance)->fieldActive = false;
}

// While requestBlocked is set the click only shows a message and nothing is sent.
void MainView::OnRequestClick(GameObject*)
{
    GameData::EnsureStatics();
    if (GameData::requestBlocked)
    {
        dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(Literals::kRequestBlockedText));
        return;
    }
    // A null id must not reach ToUtf8, so an empty std::string is sent in its place.
    GameNet::ServerApi::GetInstance()->Request06(
        GameData::selectedId != nullptr ? dorvan::ToUtf8(GameData::selectedId) : std::string());
}

void MainView::SetInfoText(dorvan::String* text)
{
    dorvan::NullCheck(infoLabel)->set_text(text);
}

void MainView::SetStatusText(dorvan::String* text)
{
    dorvan::NullCheck(statusLabel)->set_text(text);
}

void MainView::AddEntry(dorvan::String* text)
{
    dorvan::NullCheck(entryList)->Add(text);
}

// Works on the home field's slots, not on slots2, and covers the array's real length. Each slot
// needs both a UIButton and a Collider; the two are switched together so that neither keeps
// reacting alone. The item list's main button follows the same switch.
void MainView::SwitchSlotButtons(bool enabled)
{
    dorvan::Array<GameObject*>* slots = dorvan::NullCheck(dorvan::NullCheck(SlotRefresher::Instance)->slots);
    for (size_t i = 0; i < slots->Length(); ++i)
    {
        GameObject* slot = dorvan::NullCheck(slots->Data()[i]);
        dorvan::NullCheck(slot->GetComponent<Kiru::UIButton>())->SetEnabled(enabled);
        dorvan::NullCheck(slot->GetComponent<VornaEngine::Collider>())->SetEnabled(enabled);
    }
    ItemListPanel* list = dorvan::NullCheck(ItemListPanel::Instance);
    if (enabled)
        list->EnableMainButton();
    else
        list->DisableMainButton();
}

// The slot number counts from one, so number 5 updates index 4. Only the item's values change
// here; the picture is made by SpawnItem, which reads the kind and state written now.
void MainView::SetSlotState(int32_t kind, dorvan::String* amountText, int32_t slotNumber, int32_t state)
{
    MainView* view = SharedInstance<MainView>::get_Instance();
    SlotItemB* item = ViewItem(dorvan::NullCheck(view->board)->slots2, slotNumber - 1);
    item->SetKind(kind);
    item->SetAmountText(amountText);
    item->SetState(state);
}

// The table's keys are zero-based slot indexes, unlike the numbers SetSlotState takes. The entries
// are copied out first, so the slot work runs after the enumeration has ended. If a key fails, the
// entries handled before it stay placed.
void MainView::PlaceItems(dorvan::Dictionary<int32_t, dorvan::String*>* table)
{
    std::vector<std::pair<int32_t, dorvan::String*>> entries;
    dorvan::NullCheck(table)->ForEach([&](int32_t key, dorvan::String* text) { entries.emplace_back(key, text); });
    SlotRefresher* holder = dorvan::NullCheck(board);
    for (const auto& [key, text] : entries)
    {
        // The upper bound is exclusive, so with seven kinds the draw gives 1 to 7. The drawn kind
        // makes the record count as occupied in ClearSpawnedItems; the visible sprite follows the
        // item's own kind instead.
        const int32_t kind = key < Literals::kSlotCount ? VornaEngine::Random::RandomRangeInt(1, Literals::kKindCount + 1) : 0;
        // The second view's own records: the home field's stay as they are.
        (*dorvan::NullCheck(holder->items2))[static_cast<size_t>(key < 0 ? SIZE_MAX : key)] = ItemData::New(kind);
        ViewItem(holder->slots2, key)->MarkPlaced();
        // Removes the button's click callbacks, and none is added in their place.
        dorvan::NullCheck(dorvan::NullCheck(ViewSlot(holder->slots2, key)->GetComponent<Kiru::UIButton>())->onClick)->Clear();
        SpawnItem(key, text);
    }
}

// Depends on SetSlotState having filled the item: kind and state come from there, while the amount
// comes from the argument.
void MainView::SpawnItem(int32_t slotIndex, dorvan::String* amountText)
{
    dorvan::Array<GameObject*>* slots = dorvan::NullCheck(board)->slots2;
    GameObject* slot = ViewSlot(slots, slotIndex);
    SlotItemB* item = ViewItem(slots, slotIndex);
    // State 0 means there is nothing to draw, so no clone is made and the slot keeps its present
    // sprite.
    if (item->state == 0)
        return;
    lastSpawned = dorvan::Cast<GameObject>(VornaEngine::Object::Clone(itemPrefab));
    // ClearSpawnedItems finds the clone again by this name under the slot.
    dorvan::NullCheck(lastSpawned)->SetName(dorvan::NewStringUtf8(Literals::kItemObjectName));
    Transform* itemTransform = lastSpawned->GetTransform();
    // The parent is set before position and scale, because both are local values that count
    // relative to the slot.
    itemTransform->SetParent(slot->GetTransform());
    itemTransform->SetLocalPosition(Vector3(0.0f, Literals::kItemOffsetY, 0.0f));
    itemTransform->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
    auto* widget = lastSpawned->GetComponentInChildren<Kiru::UISpriteWidget>();
    ShowOccupiedSlot(slot);
    ApplyGrowthSprite(widget, item->kind, WholeAmount(amountText), item->state);
}

// Empties the slots whose record is missing or has kind 0. A slot with a nonzero record kind is
// skipped whole and keeps its object and its item values.
void MainView::ClearSpawnedItems()
{
    SlotRefresher* holder = dorvan::NullCheck(board);
    for (int32_t i = 0; i < Literals::kSlotCount; ++i)
    {
        GameObject* slot = ViewSlot(holder->slots2, i);
        spawnedScratch = slot->GetTransform()->Find(dorvan::NewStringUtf8(Literals::kItemObjectName));
        ItemData* data = (*dorvan::NullCheck(holder->items2))[i];
        if (data != nullptr && data->kind != 0)
            continue;
        if (spawnedScratch != nullptr)
            VornaEngine::Object::Destroy(spawnedScratch->GetGameObject());
        SlotItemB* item = ViewItem(holder->slots2, i);
        // Kind, amount and state are reset together; with state 0 a later SpawnItem draws nothing
        // until SetSlotState runs again.
        item->SetKind(0);
        item->SetAmountText(dorvan::NewStringUtf8(Literals::kZeroText));
        item->SetState(0);
    }
}

// Registers the members by string. The strings are separate from the C++ identifiers, so renaming
// a member does not change its registered name. InitShared, SwitchSlotButtons and the paged list
// hook are not registered.
DORVAN_DEFINE_CLASS(MainView, "", "MainView", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&MainView::Ctor>();
    c.Field("panel", &MainView::panel);
    c.Field("firstButton", &MainView::firstButton);
    c.Field("secondButton", &MainView::secondButton);
    c.Field("entryList", &MainView::entryList);
    c.Field("infoLabel", &MainView::infoLabel);
    c.Field("spawnedScratch", &MainView::spawnedScratch);
    c.Field("homeView", &MainView::homeView);
    c.Field("slotView", &MainView::slotView);
    c.Field("lastSpawned", &MainView::lastSpawned);
    c.Field("itemPrefab", &MainView::itemPrefab);
    c.Field("board", &MainView::board);
    c.StaticField("statusLabel", &MainView::statusLabel);
    c.Method<&MainView::Init>("Init");
    c.Method<&MainView::ShowSlotField>("ShowSlotField");
    c.Method<&MainView::OnHomeClick>("OnHomeClick");
    c.Method<&MainView::OnRequestClick>("OnRequestClick");
    c.Method<&MainView::SetInfoText>("SetInfoText");
    c.Method<&MainView::SetStatusText>("SetStatusText");
    c.Method<&MainView::AddEntry>("AddEntry");
    c.Method<&MainView::DisableSlotButtons>("DisableSlotButtons");
    c.Method<&MainView::EnableSlotButtons>("EnableSlotButtons");
    c.Method<&MainView::SetSlotState>("SetSlotState");
    c.Method<&MainView::PlaceItems>("PlaceItems");
    c.Method<&MainView::SpawnItem>("SpawnItem");
    c.Method<&MainView::ClearSpawnedItems>("ClearSpawnedItems");
}
}  // namespace FarmGame
