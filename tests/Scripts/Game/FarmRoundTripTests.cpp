// The farm field against a fresh tools/farmserver on loopback, through the game's screens: after the
// login the pushed slot list, mode and limits reach the field and the seed panel; a seed plants the
// clicked slot and the single-slot push shows its sprite; the level information panel's confirmed
// action harvests it and the whole-field push clears it; the counters set the icons and the level.

#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerApi.h"
#include "tests/Scripts/Game/SceneScreens.h"
#include "tests/Scripts/Game/FarmFieldScene.h"
#include "tests/Scripts/Network/NetTestSupport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using namespace FarmGame;
namespace L = FarmGame::Literals;

class FarmRoundTripTest : public gametest::FarmFieldScene
{
protected:
    void SetUp() override
    {
        FarmFieldScene::SetUp();
        nettest::InstallGameSchemaAndResolver();
        GameNet::ServerApi::s_Instance = nullptr;
        BuildFarm();
        previousScreens = GameNet::InstallGameScreens(&fieldScreens);
        server = std::make_unique<nettest::FarmServerProcess>();
        ASSERT_NE(server->Port(), 0) << "the test server did not start";
        manager = dorvan::New<GameNet::NetManager>();
        managerHandle = dorvan::Handle<GameNet::NetManager>(manager);
        manager->Awake();
        manager->StartWithSettings(S("127.0.0.1"), S(std::to_string(server->Port())));
    }
    void TearDown() override
    {
        manager->CloseConnection();
        if (GameNet::NetManager::s_Instance == manager)
            GameNet::NetManager::s_Instance = nullptr;
        managerHandle.Reset();
        server.reset();
        FarmFieldScene::TearDown();
    }
    // Pumps the client and runs frames until the condition holds (false after 5 s).
    bool Until(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            manager->Update();
            RunFrame(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Click(int slot) { Kiru::EventDelegate::Execute(ButtonOf(slot)->onClick); }

    gametest::FieldSceneScreens fieldScreens;
    std::unique_ptr<nettest::FarmServerProcess> server;
    GameNet::NetManager* manager = nullptr;
    dorvan::Handle<GameNet::NetManager> managerHandle;
};

TEST_F(FarmRoundTripTest, PlantAndHarvestThroughTheScreens)
{
    ASSERT_TRUE(Until([&] { return manager->m_Client && manager->m_Client->GetConnected(); }));
    manager->Request04("grower7", "secret77", "555-0199");
    ASSERT_TRUE(Until([&] { return PopupText() != "<hidden>"; }));
    manager->Request03("grower7", "secret77");
    ASSERT_TRUE(Until([&] { return mode->prices->Count() == L::kKindCount && field->unlockedKinds == 3; }));
    EXPECT_EQ(Logged("Unit value: 1"), L::kSlotCount);
    // Three kinds unlocked: lock labels 2 and 3 hidden, kind objects 1-3 shown.
    EXPECT_FALSE(mode->lockLabels->Data()[1]->GetGameObject()->GetActiveSelf());
    EXPECT_TRUE(mode->lockLabels->Data()[2]->GetGameObject()->GetActiveSelf());
    EXPECT_TRUE(mode->kindObjects->Data()[2]->GetActiveSelf());
    EXPECT_FALSE(mode->kindObjects->Data()[3]->GetActiveSelf());
    // Counters of a new account: the farm's first level, its first icon only.
    EXPECT_TRUE(tools->icon1->GetActiveSelf());
    EXPECT_FALSE(tools->icon2->GetActiveSelf());
    EXPECT_FALSE(tools->icon4->GetActiveSelf());
    EXPECT_FLOAT_EQ(SlotItem::Instance->level, 1.0f);

    // An empty slot opens the seed panel with the pushed prices; a seed plants it.
    Click(4);
    ASSERT_TRUE(seedPanel->GetActiveSelf());
    EXPECT_EQ(Text(mode->priceLabels->Data()[0]), "5");
    EXPECT_EQ(Text(mode->priceLabels->Data()[6]), "320");
    auto* seed = AddTo<SeedButton>(Make("Seed2"));
    RunFrame();
    seed->OnClicked();
    EXPECT_EQ(Logged("Plant 5 2"), 1);
    EXPECT_FALSE(seedPanel->GetActiveSelf());
    ASSERT_TRUE(Until([&] { return ItemSprite(Slot(4)) == L::kGrowthSprites[6 + 1]; })) << ItemSprite(Slot(4));
    EXPECT_EQ(ItemOf(4)->kind, 2);
    EXPECT_EQ(ItemOf(4)->state, 1);
    EXPECT_TRUE(ItemOf(4)->planted);
    ASSERT_EQ(SlotItem::Instance->kindList->Count(), 1);
    EXPECT_EQ((*SlotItem::Instance->kindList)[0], 2);
    EXPECT_EQ(U(ButtonOf(4)->GetNormalSprite()), L::kOccupiedSlotSprite);

    // The growing slot opens the level information; kind 2 is below the three unlocked kinds, so the
    // action shows; its confirmation harvests.
    Click(4);
    ASSERT_TRUE(info->infoWindow->GetActiveSelf());
    EXPECT_EQ(Text(info->kindLabel), L::kKindNames[1]);
    ASSERT_TRUE(info->actionButton->GetActiveSelf());
    Kiru::UIEventRelay::Get(info->actionButton)->OnClick();
    Kiru::UIEventRelay::Get(info->confirmButton)->OnClick();
    EXPECT_EQ(GameNet::ServerApi::GetInstance()->PendingAction(), "harvest");
    // The first harvest takes the farm to its second level.
    ASSERT_TRUE(Until([&] { return ItemSprite(Slot(4)) == "<none>" && tools->icon2->GetActiveSelf(); }));
    EXPECT_FALSE(tools->icon3->GetActiveSelf());
    EXPECT_FLOAT_EQ(SlotItem::Instance->level, 2.0f);
    // The reset leaves the slot unplanted, so a click offers seeds again; the kind list keeps what
    // was reported.
    EXPECT_FALSE(ItemOf(4)->planted);
    EXPECT_EQ(SlotItem::Instance->kindList->Count(), 1);
    Click(4);
    EXPECT_TRUE(seedPanel->GetActiveSelf());
    EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
}
}  // namespace
