// The farm field in the game scene: growth stages by kind and amount, click routing by slot state and
// mode, the seed panel and unlocks, the slot modes' tints and requests, the level information panel,
// the tool panel's icons and level, the bonus lookup, the second view and the way home, and the item
// list with its action dialog. Requests are seen through the server interface's pending action.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Network/Client/ServerApi.h"
#include "tests/Scripts/Game/FarmFieldScene.h"

#include <cmath>
#include <iterator>

namespace
{
using namespace FarmGame;
namespace L = FarmGame::Literals;
using GameNet::ServerApi;

class FarmFieldTest : public gametest::FarmFieldScene
{
protected:
    void SetUp() override
    {
        FarmFieldScene::SetUp();
        ServerApi::s_Instance = nullptr;
        BuildFarm();
        // As the first whole-field package leaves the field: a record for every slot.
        refresher->ResetSlots();
        RunFrame();
    }
    std::string Pending() { return ServerApi::GetInstance()->PendingAction() + " " + ServerApi::GetInstance()->LastArgument(); }
    void Click(int slot) { Kiru::EventDelegate::Execute(ButtonOf(slot)->onClick); }
    void Prices()
    {
        for (int k = 1; k <= L::kKindCount; ++k)
            mode->prices->Add(k * 10);
    }
    // A planted slot as the packages leave it.
    void Plant(int slot, int kind, const char* amount, int state)
    {
        SlotField::UpdateSlot(kind, S(amount), slot + 1, state);
        auto* table = dorvan::Dictionary<int32_t, dorvan::String*>::New();
        table->Set(slot, S(amount));
        field->PlaceItemsFromTable(table);
    }
    static std::string Sprite(int kind, int stage) { return L::kGrowthSprites[(kind - 1) * L::kStageCount + stage]; }
};

TEST_F(FarmFieldTest, GrowthStagesFollowTheKindsThresholds)
{
    struct Case
    {
        int kind;
        const char* amount;
        int state;
        int stage;  // -1: the prefab's sprite stays
    } cases[] = {
        {1, "0", 1, 0},    {1, "0.9", 1, 0},  {1, "1", 1, 1},       {1, "650.75", 1, 4}, {4, "600", 1, 2},
        {4, "601", 1, 3},  {7, "1500", 1, 2}, {7, "1501", 1, 3},    {7, "3000", 1, 4},   {6, "500", 1, 1},
        {6, "501", 1, 2},  {3, "0", 2, 5},    {5, "99999", 2, 5},   {2, "-3", 1, -1},
    };
    for (const Case& c : cases)
    {
        SlotItem* item = ItemOf(5);
        item->kind = c.kind;
        item->state = c.state;
        try
        {
            field->SpawnItem(5, S(c.amount));
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            ADD_FAILURE() << thrown.Get()->GetClass()->name << ": " << U(thrown.Get()->GetMessage());
        }
        RunFrame();  // the replaced item goes at the end of the frame
        const std::string expected = c.stage < 0 ? "" : Sprite(c.kind, c.stage);
        EXPECT_EQ(ItemSprite(Slot(5)), expected) << "kind " << c.kind << " amount " << c.amount << " state " << c.state;
        EXPECT_EQ(U(ButtonOf(5)->GetNormalSprite()), L::kOccupiedSlotSprite);
    }
    // A slot whose state is 0 gets no item; a kind outside 1-7 keeps the prefab's sprite.
    ItemOf(6)->state = 0;
    field->SpawnItem(6, S("50"));
    EXPECT_EQ(ItemSprite(Slot(6)), "<none>");
    EXPECT_EQ(GrowthSpriteName(0, 5, 1), nullptr);
    EXPECT_EQ(GrowthSpriteName(8, 5, 2), nullptr);
    EXPECT_EQ(U(ItemData::SpriteForKind(9)), Sprite(1, 0));
}

TEST_F(FarmFieldTest, UpdateSlotCutsTheAmountToOneDecimal)
{
    SlotField::UpdateSlot(3, S("12.345"), 4, 1);
    EXPECT_FLOAT_EQ(ItemOf(3)->amount, 12.3f);
    EXPECT_EQ(ItemOf(3)->kind, 3);
    EXPECT_EQ(ItemOf(3)->state, 1);
    SlotField::UpdateSlot(3, S("12"), 4, 2);
    EXPECT_FLOAT_EQ(ItemOf(3)->amount, 12.0f);
    // A point at the end fails before anything changes.
    SlotField::UpdateSlot(3, S("7"), 4, 1);
    EXPECT_THROW(SlotField::UpdateSlot(5, S("8."), 4, 2), dorvan::ManagedThrow);
    EXPECT_FLOAT_EQ(ItemOf(3)->amount, 7.0f);
    EXPECT_EQ(ItemOf(3)->kind, 3);
}

TEST_F(FarmFieldTest, SlotClicksDoNothingBeforeTheFirstFieldPackage)
{
    // The holder as the scene starts it: no records yet, so a click ends at the first missing one.
    refresher->items = dorvan::NewArrayOf<ItemData*>(L::kSlotCount);
    Prices();
    info->infoWindow->SetActive(false);
    Click(2);
    EXPECT_FALSE(seedPanel->GetActiveSelf());
    EXPECT_FALSE(info->infoWindow->GetActiveSelf());
    EXPECT_EQ(ServerApi::GetInstance()->PendingAction(), "");
    EXPECT_EQ(Reports().LinesContaining("Object reference not set"), 1) << Reports().Text();
    // The first field package gives every slot its record: the same click offers the seeds.
    refresher->ResetSlots();
    Click(2);
    EXPECT_TRUE(seedPanel->GetActiveSelf());
    EXPECT_EQ(field->selectedSlot, 2);
    EXPECT_EQ(Text(mode->priceLabels->Data()[6]), "70");
}

TEST_F(FarmFieldTest, ClicksAreRoutedByStateAndMode)
{
    Prices();
    field->unlockedKinds = 3;
    Plant(7, 2, "120", 1);
    Plant(8, 2, "500", 2);
    Plant(9, 3, "40", 1);
    struct Case
    {
        int mode;
        int slot;
        bool seed, window, action;
        const char* nextKind;
    } cases[] = {
        {0, 1, true, false, false, nullptr},                  // empty: seed panel
        {0, 7, false, true, true, L::kKindNames[2]},          // growing, kind below the unlocked count
        {4, 7, false, true, true, L::kKindNames[2]},          // the second view keeps the routing
        {0, 8, false, true, false, L::kKindNames[2]},         // ripe: no action
        {0, 9, false, true, false, L::kFinalKindText},        // kind 3 with three unlocked: the final text
        {1, 1, false, false, false, nullptr},                 // a slot mode: nothing opens
        {2, 7, false, false, false, nullptr},
    };
    for (const Case& c : cases)
    {
        seedPanel->SetActive(false);
        info->infoWindow->SetActive(false);
        info->actionButton->SetActive(false);
        GameData::mode = c.mode;
        Click(c.slot);
        EXPECT_EQ(seedPanel->GetActiveSelf(), c.seed) << "mode " << c.mode << " slot " << c.slot;
        EXPECT_EQ(info->infoWindow->GetActiveSelf(), c.window) << "mode " << c.mode << " slot " << c.slot;
        if (c.window)
        {
            EXPECT_EQ(info->actionButton->GetActiveSelf(), c.action) << "slot " << c.slot;
            EXPECT_EQ(Text(info->nextKindLabel), c.nextKind) << "slot " << c.slot;
            // The window sits 0.4 above the slot, at z 0.
            const VornaEngine::Vector3 at = info->infoWindow->GetTransform()->GetPosition();
            const VornaEngine::Vector3 slot = Slot(c.slot)->GetTransform()->GetPosition();
            EXPECT_FLOAT_EQ(at.x, slot.x);
            EXPECT_NEAR(at.y, slot.y + 0.4f, 1e-5f);
            EXPECT_FLOAT_EQ(at.z, 0.0f);
        }
    }
    EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
}

TEST_F(FarmFieldTest, ASeedButtonPlantsTheSelectedSlot)
{
    Prices();
    auto* seed = AddTo<SeedButton>(Make("Seed4"));
    RunFrame();
    // Before any slot click the selected slot is 0.
    seed->OnClicked();
    EXPECT_EQ(Pending(), "plant 1");
    EXPECT_EQ(Logged("Plant 1 4"), 1);
    Click(19);
    EXPECT_TRUE(seedPanel->GetActiveSelf());
    seed->OnClicked();
    EXPECT_EQ(Pending(), "plant 20");
    EXPECT_EQ(Logged("Plant 20 4"), 1);
    EXPECT_FALSE(seedPanel->GetActiveSelf());
    EXPECT_EQ(Logged(std::string(L::kSeedLogPrefix) + "4"), 2);
    // The seed goes out as the text the button's name holds, whatever it reads as.
    for (const char* name : {"Seed04", "SeedRose"})
    {
        auto* other = AddTo<SeedButton>(Make(name));
        RunFrame();
        other->OnClicked();
        EXPECT_EQ(Logged(std::string("Plant 20 ") + (name + 4)), 1) << name;
        EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
    }
}

TEST_F(FarmFieldTest, ShowModeUnlocksKindsOnlyForward)
{
    auto shown = [&] {
        std::string text;
        for (size_t i = 0; i < mode->lockLabels->Length(); ++i)
            text += mode->lockLabels->Data()[i]->GetGameObject()->GetActiveSelf() ? "L" : "-";
        text += "|";
        for (size_t i = 0; i < mode->kindObjects->Length(); ++i)
            text += mode->kindObjects->Data()[i]->GetActiveSelf() ? "K" : "-";
        return text;
    };
    EXPECT_EQ(shown(), "LLLLLL|-------");
    mode->ShowMode(0);
    mode->ShowMode(8);
    EXPECT_EQ(shown(), "LLLLLL|-------");
    mode->ShowMode(3);
    EXPECT_EQ(shown(), "--LLLL|KKK----");
    mode->ShowMode(1);
    EXPECT_EQ(shown(), "--LLLL|KKK----");
    // Fewer than seven prices stop the panel at the first missing one.
    mode->prices->Add(5);
    EXPECT_THROW(mode->ShowSeedPanel(), dorvan::ManagedThrow);
    EXPECT_TRUE(seedPanel->GetActiveSelf());
    EXPECT_EQ(Text(mode->priceLabels->Data()[0]), "5");
}

TEST_F(FarmFieldTest, ModeButtonsTintTheSlotsAndSendTheirActions)
{
    auto* buttons = SlotButtons::Instance;
    ASSERT_NE(buttons, nullptr);
    Plant(0, 1, "0", 1);
    Plant(19, 2, "35.5", 1);
    auto tint = [&](int slot) {
        const VornaEngine::Color c = ButtonOf(slot)->GetDefaultColor();
        if (c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1)
            return "white";
        if (c.r == 1 && c.g == 1 && c.b == 0 && c.a == 0.5f)
            return "yellow";
        if (c.r == 1 && c.g == 0 && c.b == 0 && c.a == 0.5f)
            return "red";
        return "other";
    };
    Kiru::UIEventRelay::Get(modeA)->OnClick();
    EXPECT_EQ(GameData::mode, 1);
    EXPECT_STREQ(tint(0), "yellow");
    EXPECT_STREQ(tint(19), "yellow");
    EXPECT_STREQ(tint(5), "red");
    Click(5);
    EXPECT_EQ(ServerApi::GetInstance()->PendingAction(), "");
    Click(19);
    EXPECT_EQ(Pending(), "water 20");
    Click(0);
    EXPECT_EQ(Pending(), "water 1");

    // Mode B after mode A: white first, then B's colours; an amount of 0 is refused with the message.
    Kiru::UIEventRelay::Get(modeB)->OnClick();
    EXPECT_EQ(GameData::mode, 2);
    EXPECT_STREQ(tint(0), "yellow");
    Click(0);
    EXPECT_EQ(PopupText(), L::kModeBRefusedText);
    EXPECT_STREQ(tint(0), "red");
    EXPECT_EQ(Pending(), "water 1") << "nothing sent";
    Click(0);
    EXPECT_EQ(Logged(std::string(L::kModeBRefusedText)), 0) << "the popup is no log";
    Click(19);
    EXPECT_EQ(Pending(), "refill 20");

    // Init: white, one click entry each; mode 4 is kept.
    buttons->Init(field);
    EXPECT_EQ(GameData::mode, 0);
    for (int i = 0; i < L::kSlotCount; ++i)
    {
        EXPECT_STREQ(tint(i), "white") << i;
        EXPECT_EQ(ButtonOf(i)->onClick->Count(), 1) << i;
    }
    GameData::mode = 4;
    buttons->Init(field);
    EXPECT_EQ(GameData::mode, 4);
    buttons->CancelMode();
    EXPECT_EQ(GameData::mode, 4);
}

TEST_F(FarmFieldTest, TheLevelInfoPanelShowsKindNeedAndTotal)
{
    info->ShowInfo(3, S("120"), S("30"), S("50"), 12.5f);
    EXPECT_EQ(Text(info->kindLabel), L::kKindNames[2]);
    EXPECT_EQ(Text(info->nextKindLabel), L::kKindNames[3]);
    EXPECT_EQ(Text(info->needLabel), std::string(L::kNeedPrefix) + "2000" + L::kNeedSuffix);
    EXPECT_EQ(Text(info->totalLabel), "2");
    EXPECT_EQ(Text(info->amountLabel), "12.5");
    EXPECT_EQ(Text(info->caption1), L::kInfoCaption1);
    EXPECT_EQ(Logged(std::string(L::kTotalLogPrefix) + "200"), 1);

    info->ShowInfo(7, S("1"), S("2"), S("3"), 1.0f);
    EXPECT_EQ(Text(info->kindLabel), L::kKindNames[6]);
    EXPECT_EQ(Text(info->nextKindLabel), L::kFinalKindText);
    EXPECT_EQ(Text(info->needLabel), std::string(L::kNeedPrefix) + "0" + L::kNeedSuffix);

    info->ShowInfo(0, S("100"), S("0"), S("0"), 3.0f);
    EXPECT_EQ(Text(info->kindLabel), L::kKindNames[6]);
    EXPECT_EQ(Text(info->totalLabel), "1");
    EXPECT_EQ(Text(info->amountLabel), "3");
    // A value that is no number: the kind labels change, the total stays.
    EXPECT_THROW(info->ShowInfo(1, S("x"), S("0"), S("0"), 9.0f), dorvan::ManagedThrow);
    EXPECT_EQ(Text(info->kindLabel), L::kKindNames[0]);
    EXPECT_EQ(Text(info->totalLabel), "1");

    // The action button opens the dialog; confirm sends the slot action of the selected slot.
    Plant(11, 1, "5", 1);
    field->unlockedKinds = 7;
    Click(11);
    ASSERT_TRUE(info->infoWindow->GetActiveSelf());
    Kiru::UIEventRelay::Get(info->actionButton)->OnClick();
    EXPECT_TRUE(info->confirmDialog->GetActiveSelf());
    Kiru::UIEventRelay::Get(info->confirmButton)->OnClick();
    EXPECT_EQ(Pending(), "harvest 12");
    EXPECT_FALSE(info->confirmDialog->GetActiveSelf());
    EXPECT_FALSE(info->infoWindow->GetActiveSelf());
    EXPECT_EQ(Logged(L::kConfirmLogLine), 1);
}

TEST_F(FarmFieldTest, CountersShowTheirIconsAndSetTheLevel)
{
    SlotItem::Instance->level = 9.0f;
    screens.MainViewShowIcons(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(SlotItem::Instance->level, 9.0f);
    screens.MainViewShowIcons(2, 0, 5, 0);
    EXPECT_TRUE(tools->icon1->GetActiveSelf());
    EXPECT_FALSE(tools->icon2->GetActiveSelf());
    EXPECT_TRUE(tools->icon3->GetActiveSelf());
    EXPECT_FALSE(tools->icon4->GetActiveSelf());
    EXPECT_FLOAT_EQ(SlotItem::Instance->level, 3.0f);
    EXPECT_EQ(GameData::statusCount3, 5);
    tools->HideAll();
    EXPECT_FALSE(tools->icon1->GetActiveSelf());
    EXPECT_FLOAT_EQ(SlotItem::Instance->level, 3.0f);
}

TEST_F(FarmFieldTest, TheBonusIsTheSmallestKindsValue)
{
    SlotItem* shared = SlotItem::Instance;
    shared->SetLevel(3);
    shared->rate = 1.5f;
    shared->ComputeProduct();
    EXPECT_FLOAT_EQ(shared->product, 4.5f);
    for (float v : {10.0f, 20.0f, 30.0f, 40.0f})
        shared->bonusValues->Add(v);
    shared->bonusKinds->Add(2.0f);
    for (int i = 0; i < 19; ++i)
        shared->kindList->Add(5 - i % 3);  // 5, 4, 3, ...: smallest 3 until the last
    shared->bonus = -1.0f;
    shared->ComputeBonus();
    EXPECT_FLOAT_EQ(shared->bonus, -1.0f) << "19 kinds: no bonus";
    shared->kindList->Add(2);
    shared->ComputeBonus();
    EXPECT_FLOAT_EQ(shared->bonus, 20.0f);
    // Exactly m values: nothing; a smallest kind of 0: nothing.
    shared->bonus = -1.0f;
    shared->bonusValues->RemoveAt(3);
    shared->bonusValues->RemoveAt(2);
    shared->ComputeBonus();
    EXPECT_FLOAT_EQ(shared->bonus, -1.0f);
    shared->kindList->Add(0);
    shared->bonusKinds->Add(0.0f);
    shared->ComputeBonus();
    EXPECT_FLOAT_EQ(shared->bonus, -1.0f);
    EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
}

TEST_F(FarmFieldTest, SlotItemsReadTheirNumberAndShowTheEmptySprite)
{
    EXPECT_EQ(ItemOf(7)->slotNumber, 7);
    EXPECT_EQ(U(ButtonOf(7)->GetNormalSprite()), L::kEmptySlotSprite);
    GameObject* outside = Make("Slot25");
    auto* button = Attach<Kiru::UIButton>(outside);
    button->SetNormalSprite(S("kept"));
    AddTo<SlotItem>(outside);
    RunFrame();
    EXPECT_EQ(U(button->GetNormalSprite()), "kept");
    // Amounts that are no number keep the old one.
    ItemOf(1)->SetAmount(S("4.5"));
    EXPECT_THROW(ItemOf(1)->SetAmount(S("lots")), dorvan::ManagedThrow);
    EXPECT_FLOAT_EQ(ItemOf(1)->amount, 4.5f);
}

TEST_F(FarmFieldTest, TheSecondViewOpensFromAFarmReplyAndReturnsHome)
{
    UseFarmScreens();
    int opened = 0;
    static int* s_Opened = nullptr;
    s_Opened = &opened;
    MainView::s_OpenPagedList = [] { ++*s_Opened; };
    Plant(3, 1, "10", 1);
    RunFrame();
    ASSERT_EQ(ItemSprite(Slot(3)), Sprite(1, 1));
    GameData::statusCount2 = 4;

    // The farm reply as the client hands it over (slot numbers from 1, the dictionary from 0); it hides
    // the paged list.
    pagedList->root->SetActive(true);
    screens.GameDataSetVisit(true);
    screens.MainViewShowFarm("Neighbour", "42.0");
    EXPECT_FALSE(pagedList->root->GetActiveSelf());
    screens.MainViewSetSlotState(4, "650.75", 2, 1);
    screens.MainViewSetSlotState(7, "3", 20, 2);
    screens.MainViewPlaceItems({{1, "650.75"}, {19, "3"}});
    EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
    EXPECT_EQ(GameData::mode, 4);
    EXPECT_FALSE(homeView->GetActiveSelf());
    EXPECT_TRUE(slotView->GetActiveSelf());
    EXPECT_TRUE(viewPanel->GetActiveSelf());
    EXPECT_TRUE(field->fieldActive);
    EXPECT_EQ(Text(viewInfo), "Neighbour");
    EXPECT_EQ(Text(viewStatus), "42.0");
    for (int i = 0; i < L::kSlotCount; ++i)
        EXPECT_FALSE(ButtonOf(i)->GetEnabled()) << i;
    EXPECT_FALSE(itemButton->GetIsEnabled());
    EXPECT_EQ(ItemSprite(Slot2(1)), Sprite(4, 3)) << "kind 4 at 650: stage 3 (601)";
    EXPECT_EQ(ItemSprite(Slot2(19)), Sprite(7, 5)) << "ripe";
    EXPECT_EQ(ItemSprite(Slot2(2)), "<none>");
    EXPECT_EQ(U(Slot2(1)->GetComponent<Kiru::UIButton>()->GetNormalSprite()), L::kOccupiedSlotSprite);
    EXPECT_EQ(Slot2(1)->GetComponent<Kiru::UIButton>()->onClick->Count(), 0);
    // The second view's records are its own: the home field keeps its slot 3 record and item.
    EXPECT_NE((*refresher->items2)[1]->kind, 0);
    EXPECT_EQ((*refresher->items)[1]->kind, 0);
    EXPECT_EQ(ItemSprite(Slot(3)), Sprite(1, 1));

    // The request button is refused while the visit flag blocks it.
    Kiru::UIEventRelay::Get(viewRequest)->OnClick();
    EXPECT_EQ(PopupText(), L::kRequestBlockedText);
    screens.GameDataSetVisit(false);
    GameData::selectedId = S("");
    Kiru::UIEventRelay::Get(viewRequest)->OnClick();
    EXPECT_EQ(ServerApi::GetInstance()->PendingAction(), "share");

    // Home: views switch back, the slot buttons and the item button work again, the icons follow the
    // counts, the paged list opens; placed items stay (their second-view records are not empty).
    Kiru::UIEventRelay::Get(viewHome)->OnClick();
    RunFrame();
    EXPECT_TRUE(homeView->GetActiveSelf());
    EXPECT_FALSE(slotView->GetActiveSelf());
    EXPECT_FALSE(viewPanel->GetActiveSelf());
    EXPECT_FALSE(field->fieldActive);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(tools->icon2->GetActiveSelf());
    EXPECT_FLOAT_EQ(SlotItem::Instance->level, 2.0f);
    for (int i = 0; i < L::kSlotCount; ++i)
        EXPECT_TRUE(ButtonOf(i)->GetEnabled()) << i;
    EXPECT_TRUE(itemButton->GetIsEnabled());
    EXPECT_EQ(ItemSprite(Slot2(1)), Sprite(4, 3));
    EXPECT_EQ(Logged(L::kHomeLogLine), 1);

    // A slot without a second-view record is reset and loses nothing it does not have.
    (*refresher->items2)[1] = ItemData::New();
    view->ClearSpawnedItems();
    RunFrame();
    EXPECT_EQ(ItemSprite(Slot2(1)), "<none>");
    EXPECT_EQ(Slot2(1)->GetComponent<SlotItemB>()->kind, 0);
    EXPECT_EQ(ItemSprite(Slot2(19)), Sprite(7, 5));
    // A key outside the slots is an index failure.
    auto* bad = dorvan::Dictionary<int32_t, dorvan::String*>::New();
    bad->Set(20, S("1"));
    EXPECT_THROW(view->PlaceItems(bad), dorvan::ManagedThrow);
}

TEST_F(FarmFieldTest, TheItemListFillsRowsAndTheActionDialogConfirmsOnce)
{
    UseFarmScreens();
    screens.ItemListAddItem(3, "4.5");
    screens.ItemListAddItem(0, "7.0");
    screens.ItemListAddItem(7, "1.2");
    auto* parent = rowParent->GetTransform();
    ASSERT_EQ(parent->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const VornaEngine::Vector3 scale = parent->GetChild(i)->GetLocalScale();
        EXPECT_EQ(scale.x, 1.0f);
        EXPECT_EQ(scale.y, 1.0f);
        EXPECT_EQ(scale.z, 1.0f);
    }
    auto row = [&](int i) { return parent->GetChild(i)->GetComponent<ItemRow>(); };
    EXPECT_EQ(Text(row(0)->kindLabel), L::kKindNames[2]);
    EXPECT_EQ(Text(row(0)->textLabel), "4.5");
    EXPECT_EQ(Text(row(2)->kindLabel), L::kKindNames[6]);
    EXPECT_EQ(Text(row(1)->textLabel), "7.0");
    // A further list adds its rows after the earlier ones.
    screens.ItemListAddItem(1, "9.9");
    ASSERT_EQ(parent->GetChildCount(), 4);
    EXPECT_EQ(Text(row(0)->textLabel), "4.5");
    EXPECT_EQ(Text(row(3)->textLabel), "9.9");
    EXPECT_TRUE(row(0)->GetGameObject()->GetActiveSelf());

    // The action reply's text.
    screens.ActionPanelOnReply(7, 12);
    EXPECT_EQ(Text(dialogMessage), std::string(L::kDialogPieces[0]) + "7" + L::kDialogPieces[1] + "50" + L::kDialogPieces[2]);

    // Until confirmed the main button opens the dialog; afterwards the day count.
    Kiru::UIEventRelay* relay = Kiru::UIEventRelay::Get(itemButton->GetGameObject());
    relay->OnClick();
    EXPECT_TRUE(dialog->GetActiveSelf());
    Kiru::UIEventRelay::Get(dialog->GetTransform()->Find(S(L::kDialogConfirm))->GetGameObject())->OnClick();
    EXPECT_EQ(ServerApi::GetInstance()->PendingAction(), "daily");
    EXPECT_TRUE(confirm->confirmed);
    EXPECT_FALSE(dialog->GetActiveSelf());
    ItemListPanel::Instance->dayCount = 5;
    relay->OnClick();
    EXPECT_TRUE(days->GetActiveSelf());
    EXPECT_EQ(Text(daysLabel), std::string("5") + L::kDayCountSuffix);
    Kiru::UIEventRelay::Get(days->GetTransform()->Find(S(L::kDaysCloseButton))->GetGameObject())->OnClick();
    EXPECT_FALSE(days->GetActiveSelf());

    // Each enable adds the handler again, each disable takes one away.
    auto handlers = [&] {
        return relay->onClick == nullptr ? 0
               : relay->onClick->m_InvocationList ? int(relay->onClick->m_InvocationList->Length())
                                                  : 1;
    };
    EXPECT_EQ(handlers(), 1);
    const struct
    {
        void (ItemListPanel::*step)();
        int handlers;
        bool enabled;
    } steps[] = {{&ItemListPanel::EnableMainButton, 2, true},   {&ItemListPanel::EnableMainButton, 3, true},
                 {&ItemListPanel::DisableMainButton, 2, false}, {&ItemListPanel::DisableMainButton, 1, false},
                 {&ItemListPanel::DisableMainButton, 0, false}, {&ItemListPanel::EnableMainButton, 1, true}};
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        (itemList->*steps[i].step)();
        EXPECT_EQ(handlers(), steps[i].handlers) << "step " << i;
        EXPECT_EQ(itemButton->GetIsEnabled(), steps[i].enabled) << "step " << i;
    }
}

TEST_F(FarmFieldTest, TheTipThenTheResultMessageRunOnce)
{
    static int s_Count = 0;
    s_Count = 1;
    ItemListPanel::s_PagedListCount = [] { return s_Count; };
    itemList->StartTipMessage();
    RunFrame(0.1);
    EXPECT_TRUE(dialog->GetActiveSelf());
    EXPECT_EQ(Text(itemStatus), L::kTipText);
    RunFrames(25, 0.1);  // 2.5 s: the tip is over, the result timer runs
    EXPECT_FALSE(dialog->GetActiveSelf());
    EXPECT_TRUE(itemList->timerArmed);
    RunFrames(45, 0.1);
    EXPECT_TRUE(itemList->resultStarted);
    EXPECT_TRUE(dialog->GetActiveSelf());
    EXPECT_EQ(Text(itemStatus), L::kNotConfirmedText);
    // The result choices.
    confirm->confirmed = true;
    confirm->resultValue = 0.0f;
    EXPECT_EQ(U(ItemListPanel::GetResultText()), "");
    confirm->resultValue = 2.5f;
    EXPECT_EQ(U(ItemListPanel::GetResultText()), std::string(L::kValuePrefix) + "2.5" + L::kItemValueSuffix);
    s_Count = 0;
    EXPECT_EQ(U(ItemListPanel::GetResultText()), L::kCountResultText);
}

// The scene's wiring starts the result message on its own: it shows at once and hides after 4 seconds.
TEST_F(FarmFieldTest, TheResultMessageStartedByTheSceneShowsForFourSeconds)
{
    itemList->StartResultMessage();
    EXPECT_TRUE(dialog->GetActiveSelf());
    EXPECT_EQ(Text(itemStatus), L::kNotConfirmedText);
    RunFrames(35, 0.1);
    EXPECT_TRUE(dialog->GetActiveSelf());
    RunFrames(10, 0.1);
    EXPECT_FALSE(dialog->GetActiveSelf());
}

TEST_F(FarmFieldTest, ResetsAndTheRefreshPollKeepItemsOnlyWhereTheRecordsSayKind)
{
    Plant(2, 3, "150", 1);
    Plant(3, 5, "20", 1);
    RunFrame();
    ASSERT_EQ(ItemSprite(Slot(2)), Sprite(3, 1));
    // A reset empties every record; the next frame's poll removes the items, once.
    refresher->ResetSlots();
    EXPECT_EQ(refresher->dirty, 1);
    EXPECT_FALSE(ItemOf(2)->planted);
    EXPECT_EQ(ItemOf(2)->actionFlag, 1);
    RunFrame();
    RunFrame();
    EXPECT_EQ(refresher->dirty, -1);
    EXPECT_EQ(ItemSprite(Slot(2)), "<none>");
    EXPECT_EQ(ItemSprite(Slot(3)), "<none>");
    // ResetSlot gives the slot a record of a kind 1-7; an index past the slots fails before any change.
    field->ResetSlot(4);
    const int kind = (*refresher->items)[4]->kind;
    EXPECT_GE(kind, 1);
    EXPECT_LE(kind, 7);
    EXPECT_EQ(U((*refresher->items)[4]->spriteName), Sprite(kind, 0));
    refresher->dirty = -1;
    EXPECT_THROW(field->ResetSlot(20), dorvan::ManagedThrow);
    EXPECT_EQ(refresher->dirty, -1);
    // A second-view slot shows the occupied sprite after a reset when it still has a kind.
    auto* other = Slot2(6)->GetComponent<SlotItemB>();
    other->SetKind(3);
    other->Reset();
    EXPECT_EQ(U(Slot2(6)->GetComponent<Kiru::UIButton>()->GetNormalSprite()), L::kOccupiedSlotSprite);
    other->SetKind(0);
    other->Reset();
    EXPECT_EQ(U(Slot2(6)->GetComponent<Kiru::UIButton>()->GetNormalSprite()), L::kEmptySlotSprite);
}

TEST_F(FarmFieldTest, RowsFillTheirLabels)
{
    auto* entry = AddTo<EntryRow>(Make("Entry"));
    Kiru::UILabel** labels[] = {&entry->label1, &entry->label2, &entry->label3, &entry->label4,
                                &entry->label5, &entry->label6, &entry->label7, &entry->label8};
    for (int i = 0; i < 8; ++i)
        *labels[i] = LabelAt(entry->GetGameObject(), ("L" + std::to_string(i)).c_str());
    entry->Fill(S("a"), S("b"), S("c"), S("d"), S("e"), S("f"), S("g"), S("h"));
    EXPECT_EQ(Text(entry->label1), "a");
    EXPECT_EQ(Text(entry->label8), "h");
    EXPECT_EQ(EntryRow::Instance, entry);
    auto* alt = AddTo<EntryRowAlt>(Make("Alt"));
    alt->label1 = LabelAt(alt->GetGameObject(), "L1");
    EXPECT_THROW(alt->Fill(S("x"), S("y"), S("z"), S("1"), S("2"), S("3"), S("4"), S("5")), dorvan::ManagedThrow);
    EXPECT_EQ(Text(alt->label1), "x");
    auto* row = AddTo<ItemRow>(Make("Row"));
    row->kindLabel = LabelAt(row->GetGameObject(), "K");
    row->textLabel = LabelAt(row->GetGameObject(), "T");
    row->kindLabel->set_text(S("before"));
    for (int kind : {0, 8})
        row->Fill(kind, S("t"));
    EXPECT_EQ(Text(row->kindLabel), "before");
    row->Fill(3, S("t3"));
    EXPECT_EQ(Text(row->kindLabel), L::kKindNames[2]);
    EXPECT_EQ(Text(row->textLabel), "t3");
}
}  // namespace
