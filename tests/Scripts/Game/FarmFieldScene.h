/*
 * Builds a farm scene in memory for tests and keeps pointers to the parts they act on and check.
 * BuildFarm creates the object tree, wires the references that components expect from the scene,
 * runs one frame, and then hands over the item prefab and the click handling. Tests drive the
 * scene through those pointers or through the screens object, and read results back as plain
 * strings with helpers such as ItemSprite and PopupText. Many components are reached through
 * static Instance pointers, which outlive a single test, so TearDown must clear them before the
 * next scene is built.
 */
#pragma once

// The farm field's scene as the game scene has it: the interface root with the seed panel, mode
// buttons, popup, second view panel and item windows; the holder with the home view's twenty slots
// (tagged slot holder) and the second view's twenty; the level information panel, mode panel, tool
// panel, slot buttons, slot field, sound manager, item list panel and confirm state; an item prefab
// with a sprite child. The screens are the game's (FarmScreens).

#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Game/Accounts/PagedListPanel.h"
#include "Scripts/Game/Farm/LevelInfoPanel.h"
#include "Scripts/Game/Farm/ListRows.h"
#include "Scripts/Game/Farm/MainView.h"
#include "Scripts/Game/Farm/ModePanel.h"
#include "Scripts/Game/Farm/SlotButtons.h"
#include "Scripts/Game/Farm/SlotField.h"
#include "Scripts/Game/Farm/SlotItem.h"
#include "Scripts/Game/FarmScreens.h"
#include "Scripts/Game/Screens/RootRefs.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Sound/SoundManager.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Game/State/SharedInstance.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextLog.h"
#include "tests/Scripts/Game/GameSceneTest.h"

#include <string>

namespace gametest
{
// Setting up the base fixture does not build the farm: a derived fixture calls BuildFarm from its
// own SetUp, after the base SetUp. Until then the pointers below are null and the slot and text
// helpers must not be used.
class FarmFieldScene : public GameSceneTest
{
protected:
    using GameObject = VornaEngine::GameObject;

    static dorvan::String* S(const std::string& text) { return dorvan::NewStringUtf8(text); }
    // A null string becomes the visible marker "<null>", so a failed comparison tells it apart
    // from an empty text.
    static std::string U(dorvan::String* text) { return text ? dorvan::ToUtf8(text) : "<null>"; }

    // The game scene keeps its widgets under panels; a top object holding widgets gets one here, as a
    // widget without a panel would otherwise have the kit make an interface root of its own.
    GameObject* Panelled(GameObject* top)
    {
        AddTo<Kiru::UIPanel>(top);
        return top;
    }
    Kiru::UILabel* LabelAt(GameObject* parent, const char* name)
    {
        return AddTo<Kiru::UILabel>(Make(name, parent));
    }
    // Makes the path's objects below parent (a/b/c), answering the last.
    GameObject* MakePath(GameObject* parent, const std::string& path)
    {
        GameObject* at = parent;
        size_t start = 0;
        while (true)
        {
            // For "a/b/c" the slash is found at 1, then at 3, then not at all, giving the parts
            // "a", "b" and "c"; the part without a slash after it is the last, and its object is
            // returned.
            const size_t slash = path.find('/', start);
            const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // An existing child is reused, so paths with a common start share their parents: "a/b"
            // followed by "a/c" gives one "a" with two children. Calling it again with the same
            // path returns the same object.
            VornaEngine::Transform* found = at->GetTransform()->Find(S(part));
            at = found ? found->GetGameObject() : Make(part.c_str(), at);
            if (slash == std::string::npos)
                return at;
            start = slash + 1;
        }
    }

    void BuildFarm()
    {
        using namespace FarmGame;
        namespace L = FarmGame::Literals;
        // Run here and again in TearDown because tests write to statics such as mode and
        // statusCount2, which would otherwise carry over into the next test.
        GameData::StaticCtor();
        uiRoot = Make(L::kUiRootName);
        Panelled(uiRoot);
        Make(L::kRootChildName, uiRoot);
        popupWindow = Make(L::kPopupWindowPath, uiRoot);
        popupLabel = LabelAt(popupWindow, L::kPopupLabelPath);
        // Starts hidden so that PopupText answers "<hidden>" until the code under test really
        // shows a message.
        popupWindow->SetActive(false);
        AddTo<MessagePopup>(Make("Popup Holder"));

        // Seed panel.
        seedPanel = MakePath(uiRoot, L::kSeedPanelPath);
        AddTo<Kiru::TweenPosition>(MakePath(uiRoot, L::kSeedPanelTweenPath));
        for (const char* path : L::kLockLabelPaths)
            AddTo<Kiru::UILabel>(MakePath(uiRoot, path));
        // The kinds start hidden while the lock labels above stay active, the fully locked state.
        // ShowMode(3) then hides the first two locks and shows the first three kinds.
        for (const char* path : L::kKindObjectPaths)
            MakePath(uiRoot, path)->SetActive(false);
        seedPanel->SetActive(false);
        modeA = Make(L::kModeButtonAPath, uiRoot);
        modeB = Make(L::kModeButtonBPath, uiRoot);

        // The second view's panel.
        viewPanel = Make(L::kViewPanelPath, uiRoot);
        viewHome = Make(L::kViewHomeButton, viewPanel);
        viewRequest = Make(L::kViewRequestButton, viewPanel);
        AddTo<Kiru::UITextLog>(Make(L::kViewEntryList, viewPanel));
        viewStatus = LabelAt(viewPanel, L::kViewStatusLabel);
        viewInfo = LabelAt(viewPanel, L::kViewInfoLabel);
        viewPanel->SetActive(false);

        // Item windows and the tagged bar.
        GameObject* windows = MakePath(uiRoot, L::kItemWindowsPath);
        dialog = MakePath(uiRoot, L::kDialogWindowPath);
        AddTo<Kiru::UIButton>(Make(L::kDialogCancel, dialog));
        AddTo<Kiru::UIButton>(Make(L::kDialogConfirm, dialog));
        dialogMessage = LabelAt(dialog, L::kDialogMessage);
        days = MakePath(uiRoot, L::kDaysWindowPath);
        AddTo<Kiru::UIButton>(Make(L::kDaysCloseButton, days));
        daysLabel = LabelAt(days, L::kDaysLabel);
        dialog->SetActive(false);
        days->SetActive(false);
        windows->SetActive(false);
        GameObject* bar = Panelled(Make("Item Bar"));
        bar->SetTag(S(L::kItemBarTag));
        GameObject* action = Make(L::kItemMainButton, bar);
        Attach<VornaEngine::BoxCollider>(action);
        itemButton = AddTo<Kiru::UIButton>(action);
        Make(L::kItemBarChild, bar);
        itemStatus = LabelAt(bar, L::kItemStatusLabel);

        // The holder: root references, home view with the slot holder, second view.
        holder = Panelled(Make("Farm"));
        homeView = Make(L::kHomeViewName, holder);
        slotView = Make(L::kSlotViewName, holder);
        GameObject* board = Make("Board", homeView);
        board->SetTag(S(L::kSlotHolderTag));
        refresher = AddTo<SlotRefresher>(board);
        // Both arrays are indexed from 0, while UpdateSlot and the server actions count slots from
        // 1: index 19 here is slot 20 in a request.
        refresher->slots = dorvan::NewArrayOf<GameObject*>(L::kSlotCount);
        refresher->slots2 = dorvan::NewArrayOf<GameObject*>(L::kSlotCount);
        for (int i = 0; i < L::kSlotCount; ++i)
        {
            // The number in the name matters, as a SlotItem takes its slotNumber from it: the slot
            // at index 7 reads 7. Both views use the same names, which do not clash because the
            // parents differ.
            const std::string name = L::kSlotNamePrefix + std::to_string(i);
            GameObject* slot = Make(name.c_str(), board);
            // Five slots to a row: index 7 lands at x 2, y 1. The z of 3 lets a test see that the
            // information window is put at z 0 instead of copying the slot's depth; for this slot
            // it belongs at (2, 1.4, 0).
            slot->GetTransform()->SetPosition(VornaEngine::Vector3(float(i % 5), float(i / 5), 3.0f));
            AddTo<Kiru::UISpriteWidget>(slot);
            AddTo<Kiru::UIButton>(slot);
            Attach<VornaEngine::BoxCollider>(slot);
            AddTo<SlotItem>(slot);
            refresher->slots->Data()[i] = slot;
            GameObject* other = Make(name.c_str(), slotView);
            AddTo<Kiru::UISpriteWidget>(other);
            AddTo<Kiru::UIButton>(other);
            AddTo<SlotItemB>(other);
            refresher->slots2->Data()[i] = other;
        }
        // Only the home view is active at the start; opening the second view swaps the two flags,
        // and the home button swaps them back.
        slotView->SetActive(false);

        // Level information panel.
        GameObject* infoHolder = Panelled(Make("Level Info"));
        for (const char* path : {L::kInfoCaption1Path, L::kInfoTotalPath, L::kInfoCaption2Path, L::kInfoAmountPath,
                                 L::kInfoKindPath, L::kInfoNextKindPath})
            AddTo<Kiru::UILabel>(MakePath(infoHolder, path));
        MakePath(infoHolder, L::kInfoActionPath);
        info = AddTo<LevelInfoPanel>(infoHolder);
        // The dialog is a separate top object, so it is handed over by reference. The panel's
        // infoWindow, actionButton and labels are not assigned here; the objects under infoHolder
        // are made before the component is added.
        info->confirmDialog = Make("Confirm Dialog");
        Make(L::kLevelConfirmButtonPath, info->confirmDialog);
        Make(L::kCancelButtonPath, info->confirmDialog);
        LabelAt(info->confirmDialog, L::kNeedLabelPath);
        info->confirmDialog->SetActive(false);

        // Mode panel with the price labels, tool panel, the field's components.
        GameObject* modeHolder = Panelled(Make("Mode Panel"));
        mode = AddTo<ModePanel>(modeHolder);
        // Index k holds the label of kind k + 1, so the price of kind 7 is read at index 6.
        mode->priceLabels = dorvan::NewArrayOf<GameObject*>(L::kKindCount);
        for (int k = 0; k < L::kKindCount; ++k)
        {
            GameObject* price = Make(("Price" + std::to_string(k + 1)).c_str(), modeHolder);
            AddTo<Kiru::UILabel>(price);
            mode->priceLabels->Data()[k] = price;
        }
        GameObject* toolHolder = Make("Tool Panel");
        tools = AddTo<ToolPanel>(toolHolder);
        // Holds the addresses of the panel's four fields, so the loop below writes the new objects
        // into the panel itself and not into copies of its pointers.
        GameObject** icons[] = {&tools->icon1, &tools->icon2, &tools->icon3, &tools->icon4};
        for (int i = 0; i < 4; ++i)
        {
            *icons[i] = Make(("Icon" + std::to_string(i + 1)).c_str(), toolHolder);
            (*icons[i])->SetActive(false);
        }
        GameObject* soundHolder = Make("Sound");
        Attach<VornaEngine::AudioSource>(soundHolder);
        AddTo<SoundManager>(soundHolder);
        AddTo<SlotButtons>(Make("Slot Buttons"));
        field = AddTo<SlotField>(Make("Slot Field"));

        // Item list with its row prefab and parent.
        GameObject* listHolder = Panelled(Make("Item List"));
        rowParent = Make("Rows", listHolder);
        AddTo<Kiru::UIGrid>(rowParent);
        GameObject* prefabRow = Panelled(Make("Row Prefab"));
        auto* row = AddTo<ItemRow>(prefabRow);
        // The labels are children of the prefab, so each row copied from it has its own pair and
        // filling one row leaves the others' texts alone.
        row->kindLabel = LabelAt(prefabRow, "Kind");
        row->textLabel = LabelAt(prefabRow, "Text");
        itemList = AddTo<ItemListPanel>(listHolder);
        itemList->rowPrefab = row;
        itemList->rowParent = rowParent->GetTransform();
        confirm = AddTo<ConfirmState>(Make("Confirm State"));

        // The item prefab: a sprite child shows the growth stage.
        itemPrefab = Panelled(Make("Item Prefab"));
        // ItemSprite looks this child up by the name "Sprite"; change both together.
        AddTo<Kiru::UISpriteWidget>(Make("Sprite", itemPrefab));
        // Well away from the slots, which cover x 0 to 4 and y 0 to 3.
        itemPrefab->GetTransform()->SetPosition(VornaEngine::Vector3(100.0f, 100.0f, 0.0f));

        // The accounts' paged list, which the second view hides and the return home opens.
        for (const char* path : {L::kPagedListThird, L::kPagedListPrevious, L::kPagedListNext, L::kPagedListRows,
                                 L::kPagedListForm})
            MakePath(uiRoot, path);
        for (const char* path : {L::kPagedListPage, L::kPagedListPageCount})
            AddTo<Kiru::UILabel>(MakePath(uiRoot, path))->set_text(S("1"));
        pagedList = AddTo<PagedListPanel>(Make("Paged List"));
        pagedList->count = 1;

        // Set before RootRefs is added, so the hook is in place whenever that component first
        // reads it.
        FarmGame::RootRefs::s_MainViewInit = &FarmGame::MainView::InitShared;
        AddTo<RootRefs>(holder);
        // Lets the components added above start before they are used. The prefab and the slot
        // buttons' handling are set only after this frame, so nothing can be planted or clicked
        // until BuildFarm has returned.
        RunFrame();
        field->itemPrefab = itemPrefab;
        // The scene binds the slot buttons to the field's click handling.
        FarmGame::SlotButtons::Instance->Init(field);
        // The main view is not added as a component here but fetched as the shared instance. It
        // places the second view's items itself, so it needs the prefab as well as the field.
        view = FarmGame::SharedInstance<FarmGame::MainView>::get_Instance();
        view->itemPrefab = itemPrefab;
    }

    void TearDown() override
    {
        using namespace FarmGame;
        // The installed screens object is a member of this fixture and dies with it, so the
        // earlier one is put back first. Without a call to UseFarmScreens, previousScreens is null
        // and null is installed.
        GameNet::InstallGameScreens(previousScreens);
        MessagePopup::Instance = nullptr;
        SlotRefresher::Instance = nullptr;
        SlotField::Instance = nullptr;
        SlotItem::Instance = nullptr;
        SlotItemB::Instance = nullptr;
        ToolPanel::Instance = nullptr;
        ModePanel::Instance = nullptr;
        SlotButtons::Instance = nullptr;
        LevelInfoPanel::Instance = nullptr;
        ItemListPanel::Instance = nullptr;
        ConfirmState::Instance = nullptr;
        SoundManager::Instance = nullptr;
        RootRefs::Instance = nullptr;
        RootRefs::s_MainViewInit = nullptr;
        MainView::statusLabel = nullptr;
        // A test's hook may reach its local variables through a static pointer, so it must not be
        // callable once the test has ended.
        MainView::s_OpenPagedList = nullptr;
        PagedListPanel::Instance = nullptr;
        ItemListPanel::s_PagedListCount = nullptr;
        GameData::StaticCtor();
        GameSceneTest::TearDown();
    }

    // Valid indexes run from 0 to kSlotCount - 1, here and in the three helpers below.
    GameObject* Slot(int i) { return refresher->slots->Data()[i]; }
    GameObject* Slot2(int i) { return refresher->slots2->Data()[i]; }
    FarmGame::SlotItem* ItemOf(int i) { return Slot(i)->GetComponent<FarmGame::SlotItem>(); }
    Kiru::UIButton* ButtonOf(int i) { return Slot(i)->GetComponent<Kiru::UIButton>(); }
    // The placed item's sprite on a home slot ("<none>" without an item).
    std::string ItemSprite(GameObject* slot)
    {
        // A replaced or removed item stays a child until the end of the frame, so run a frame
        // before asking, or the old item may be the one found.
        VornaEngine::Transform* item = slot->GetTransform()->Find(S(FarmGame::Literals::kItemObjectName));
        if (item == nullptr)
            return "<none>";
        // Found by name: the view may be hidden.
        VornaEngine::Transform* sprite = item->Find(S("Sprite"));
        auto* widget = sprite ? sprite->GetGameObject()->GetComponent<Kiru::UISpriteWidget>() : nullptr;
        return widget ? U(widget->GetSpriteName()) : "<no widget>";
    }
    // The object must carry a label: unlike ItemSprite, this has no marker text for a missing one.
    std::string Text(GameObject* holder) { return U(holder->GetComponent<Kiru::UILabel>()->get_text()); }
    std::string Text(Kiru::UILabel* label) { return U(label->get_text()); }
    std::string PopupText() { return popupWindow->GetActiveSelf() ? U(popupLabel->get_text()) : "<hidden>"; }
    // Call it at most once per test; a second call would record this fixture's own screens as the
    // previous ones, and TearDown would put them back.
    void UseFarmScreens() { previousScreens = GameNet::InstallGameScreens(&screens); }

    // Tests can also call this directly, without installing it, as the one for the counter icons
    // does.
    FarmGame::FarmScreens screens;
    GameNet::GameScreens* previousScreens = nullptr;
    GameObject* uiRoot = nullptr;
    FarmGame::PagedListPanel* pagedList = nullptr;
    GameObject* popupWindow = nullptr;
    Kiru::UILabel* popupLabel = nullptr;
    GameObject* seedPanel = nullptr;
    GameObject* modeA = nullptr;
    GameObject* modeB = nullptr;
    GameObject* viewPanel = nullptr;
    GameObject* viewHome = nullptr;
    GameObject* viewRequest = nullptr;
    Kiru::UILabel* viewStatus = nullptr;
    Kiru::UILabel* viewInfo = nullptr;
    GameObject* dialog = nullptr;
    Kiru::UILabel* dialogMessage = nullptr;
    GameObject* days = nullptr;
    Kiru::UILabel* daysLabel = nullptr;
    Kiru::UIButton* itemButton = nullptr;
    Kiru::UILabel* itemStatus = nullptr;
    GameObject* holder = nullptr;
    GameObject* homeView = nullptr;
    GameObject* slotView = nullptr;
    FarmGame::SlotRefresher* refresher = nullptr;
    FarmGame::LevelInfoPanel* info = nullptr;
    FarmGame::ModePanel* mode = nullptr;
    FarmGame::ToolPanel* tools = nullptr;
    FarmGame::SlotField* field = nullptr;
    FarmGame::ItemListPanel* itemList = nullptr;
    FarmGame::ConfirmState* confirm = nullptr;
    // Has no children at first, so its child count is the number of rows the item list has added.
    GameObject* rowParent = nullptr;
    GameObject* itemPrefab = nullptr;
    FarmGame::MainView* view = nullptr;
};
}  // namespace gametest
